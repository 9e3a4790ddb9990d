#!/bin/sh
# Installs every build and test dependency of vorx from Debian's packages. Run as root.
# Safe to run again: apt-get skips what is already installed.
set -eu

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh installs Debian packages: run it as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config git ca-certificates \
  clang libclang-rt-14-dev libomp-dev \
  libdnnl-dev ocl-icd-opencl-dev libflatbuffers-dev flatbuffers-compiler \
  libpolyclipping-dev libeigen3-dev \
  libpng-dev libjpeg62-turbo-dev libjemalloc-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  python3 socat \
  mmdebstrap
