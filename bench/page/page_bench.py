#!/usr/bin/env python3
"""Whole-page times of the vorx executable: one-shot wall time (process start to exit) with the
peak resident memory of each run, and the warm daemon's latency per request (connect to the end
of the reply) with its peak resident memory. Optionally the stage split of vorx_bench_page.

    bench/page/page_bench.py [--build=build/release] [--runs=3] [--rounds=1] [--stages]
                             [--skip-oneshot] [--skip-daemon] [image or folder ...]

Without images it reads samples/page.png and the golden detection page in tests/data. The
thread count is VORX_NUM_THREADS's, as for vorx itself (default 4). Standard library only."""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_IMAGES = [os.path.join(ROOT, "samples", "page.png"),
                  os.path.join(ROOT, "tests", "data", "det_736x736_text.png")]


def images_of(paths):
    found = []
    for p in paths:
        if os.path.isdir(p):
            found += sorted(os.path.join(p, n) for n in os.listdir(p)
                            if n.lower().endswith((".png", ".jpg", ".jpeg")))
        elif os.path.isfile(p):
            found.append(p)
        else:
            sys.exit(f"not an image or folder: {p}")
    return [os.path.abspath(p) for p in found]


def model_args(models):
    return ["--det-model", os.path.join(models, "det.mnn"), "--rec-model", os.path.join(models, "rec.mnn"),
            "--dict", os.path.join(models, "ppocr_keys_v1.txt")]


def one_shot(vorx, models, image):
    """Wall seconds from start to exit and the peak resident memory in MiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen([vorx] + model_args(models) + [image], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"vorx failed on {image} (status {proc.returncode})")
    return seconds, usage.ru_maxrss / 1024.0


def ask(sock_path, image):
    """Seconds from connecting to the end of the reply, and the reply."""
    start = time.perf_counter()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(sock_path)
        s.sendall(f"json\n{image}\n".encode())
        s.shutdown(socket.SHUT_WR)
        reply = b"".join(iter(lambda: s.recv(1 << 16), b""))
    return time.perf_counter() - start, reply


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def daemon(vorx, models, images, rounds):
    """Start-up seconds (to "model loaded; ready"), warm latencies and the daemon's peak memory."""
    folder = tempfile.mkdtemp(prefix="vorx-bench-")
    sock_path = os.path.join(folder, "vorx.sock")
    start = time.perf_counter()
    proc = subprocess.Popen([vorx] + model_args(models) + ["--serve", "--socket", sock_path, "--idle", "600"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        for line in proc.stderr:
            if "model loaded; ready" in line:
                break
        else:
            sys.exit("the daemon ended before it was ready")
        ready = time.perf_counter() - start
        # The rest of standard error is read and dropped, so the daemon never blocks on it.
        threading.Thread(target=proc.stderr.read, daemon=True).start()
        first, reply = ask(sock_path, images[0])  # creates the sessions
        if reply.startswith(b"ERROR"):
            sys.exit(f"daemon: {reply.decode(errors='replace')}")
        latencies = []
        for _ in range(rounds):
            for image in images:
                seconds, reply = ask(sock_path, image)
                if reply.startswith(b"ERROR"):
                    sys.exit(f"daemon: {reply.decode(errors='replace')}")
                latencies.append(seconds)
        return ready, first, latencies, peak_rss_mib(proc.pid)
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(folder, ignore_errors=True)


def describe(label, values):
    values = sorted(values)
    p90 = values[min(len(values) - 1, int(round(0.9 * (len(values) - 1))))]
    print(f"{label}: median {statistics.median(values):.3f} s, p90 {p90:.3f} s, "
          f"min {values[0]:.3f} s, max {values[-1]:.3f} s ({len(values)} runs)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("images", nargs="*", help="images or folders of images")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"),
                        help="build folder holding src/cli/vorx (and bench/page/vorx_bench_page for --stages)")
    parser.add_argument("--models", default=os.path.join(ROOT, "models"))
    parser.add_argument("--runs", type=int, default=3, help="one-shot runs per image")
    parser.add_argument("--rounds", type=int, default=1, help="daemon passes over the images")
    parser.add_argument("--stages", action="store_true", help="also print the stage split (vorx_bench_page --split)")
    parser.add_argument("--skip-oneshot", action="store_true")
    parser.add_argument("--skip-daemon", action="store_true")
    args = parser.parse_args()

    images = images_of(args.images) if args.images else DEFAULT_IMAGES
    vorx = os.path.join(args.build, "src", "cli", "vorx")
    if not os.access(vorx, os.X_OK):
        sys.exit(f"no vorx executable at {vorx} (build it, or point --build at its build folder)")
    threads = os.environ.get("VORX_NUM_THREADS", "4 (default)")
    print(f"{len(images)} images, VORX_NUM_THREADS={threads}")

    if not args.skip_oneshot:
        times, memory = [], []
        for image in images:
            for _ in range(args.runs):
                seconds, mib = one_shot(vorx, args.models, image)
                times.append(seconds)
                memory.append(mib)
        describe("one-shot wall time", times)
        print(f"one-shot peak resident memory: median {statistics.median(memory):.0f} MiB, max {max(memory):.0f} MiB")

    if not args.skip_daemon:
        ready, first, latencies, mib = daemon(vorx, args.models, images, args.rounds)
        print(f"daemon start to ready: {ready:.3f} s; first request (sessions created): {first:.3f} s")
        describe("warm daemon latency", latencies)
        print(f"daemon peak resident memory: {mib:.0f} MiB")

    if args.stages:
        bench = os.path.join(args.build, "bench", "page", "vorx_bench_page")
        if not os.access(bench, os.X_OK):
            sys.exit(f"no vorx_bench_page at {bench} (configure with -DVORX_BUILD_BENCH=ON)")
        sys.stdout.flush()
        subprocess.run([bench, "--split", f"--models={args.models}"] + images, check=True)


if __name__ == "__main__":
    main()
