#!/bin/sh
# Runs the README's first command, exactly as the README writes it, in a fresh Debian 12 root
# made by mmdebstrap from a clean clone of the committed tree, and fails unless it prints the
# sample page's rows. With --with-tests it then runs the README's test command in the same root.
# A package that only the machine running this happens to have cannot help: the root starts
# with nothing but apt. Run as root; needs mmdebstrap (scripts/setup.sh installs it) and
# Debian's mirror. The root is thrown away at the end.
set -eu

usage() {
  echo "usage: scripts/clean_machine_check.sh [--with-tests]" >&2
  exit 2
}

with_tests=0
case $# in
  0) ;;
  1) [ "$1" = "--with-tests" ] || usage; with_tests=1 ;;
  *) usage ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  echo "clean machine check: run it as root (mmdebstrap builds the root with real mounts)" >&2
  exit 1
fi
command -v mmdebstrap > /dev/null || { echo "clean machine check: mmdebstrap is missing; run scripts/setup.sh" >&2; exit 1; }

repo=$(cd "$(dirname "$0")/.." && git rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/vorx-clean-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# The README's indented command blocks: the first sets up, builds and reads the sample page,
# the second runs the tests.
readme_command() {
  awk -v want="$1" '/^    [^ ]/ { if (++n == want) { sub(/^    /, ""); print; exit } }' "$repo/README.md"
}
first=$(readme_command 1)
tests=$(readme_command 2)
case $first in
  scripts/setup.sh*) ;;
  *) echo "clean machine check: the README's first command does not start with scripts/setup.sh: $first" >&2; exit 1 ;;
esac

# Only what is committed goes into the root.
git clone -q --no-local "$repo" "$work/src"
git -C "$work/src" checkout -q --detach "$commit"
rm -rf "$work/src/.git"

mkdir "$work/check"
printf '%s\n' "$first" > "$work/check/first"
printf '%s\n' "$tests" > "$work/check/tests"
printf '%s\n' "$with_tests" > "$work/check/with_tests"
# Runs one README command in /src with its output kept apart. Each simple command of it is traced
# to a file of its own, so the last one traced names the step that broke.
cat > "$work/check/run_step" << 'EOF'
#!/bin/bash
name=$1
cd /src || exit 1
(
  exec 9> "/check/$name.trace"
  BASH_XTRACEFD=9
  set -x
  eval "$(< "/check/$name")"
) > "/check/$name.out" 2> "/check/$name.err"
echo $? > "/check/$name.status"
EOF
chmod +x "$work/check/run_step"

# The commands run inside the root; their results are copied out before the root goes.
inside='/check/run_step first; if [ "$(cat /check/with_tests)" = 1 ] && [ "$(cat /check/first.status)" = 0 ]; then /check/run_step tests; fi'
mkdir "$work/results"
echo "clean machine check: building a Debian 12 root and running the README's first command (a few minutes)"
if ! mmdebstrap --variant=apt --include=ca-certificates \
  --customize-hook="copy-in $work/src /" \
  --customize-hook="copy-in $work/check /" \
  --customize-hook='cp /etc/resolv.conf "$1/etc/"' \
  --customize-hook="chroot \"\$1\" /bin/bash -c '$inside'" \
  --customize-hook="sync-out /check $work/results" \
  bookworm /dev/null http://deb.debian.org/debian < /dev/null > "$work/mmdebstrap.log" 2>&1; then
  tail -n 30 "$work/mmdebstrap.log" >&2
  echo "clean machine check FAILED: making the Debian 12 root" >&2
  exit 1
fi

# Reports the step a command broke at, with the end of what it printed.
report_failure() {
  name=$1
  what=$2
  step=$(grep '^+' "$work/results/$name.trace" | tail -n 1 | sed 's/^+* //')
  echo "clean machine check FAILED: $what, at the step: $step" >&2
  echo "--- end of its standard error:" >&2
  tail -n 30 "$work/results/$name.err" >&2
  exit 1
}

[ "$(cat "$work/results/first.status")" = 0 ] || report_failure first "the README's first command"
# The run ends with the page's rows as JSON; their texts are the page's lines.
for text in '"text": "INVOICE No. 2024-0815"' '"text": "Total: 6255.00 CNY"' '"text": "Thank you for your business!"'; do
  if ! grep -qF "$text" "$work/results/first.out"; then
    echo "clean machine check FAILED: the README's first command did not print the sample page's rows (no $text)" >&2
    tail -n 30 "$work/results/first.out" >&2
    exit 1
  fi
done
echo "clean machine check: the README's first command printed the sample page's rows"

if [ "$with_tests" = 1 ]; then
  [ "$(cat "$work/results/tests.status")" = 0 ] || report_failure tests "the README's test command"
  echo "clean machine check: the README's test command passed"
fi
