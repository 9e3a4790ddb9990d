#!/usr/bin/env python3
"""Soak test of the vorx daemon.

Starts `vorx --serve` on a temporary socket and sends it thousands of requests from several client
processes: valid pages in every output format, missing files, corrupt and truncated images, half
requests, over-long lines, invalid UTF-8, silent clients that run into the 30-second request limit
and clients that close before the reply. It checks that

- every valid request gets the bytes of a one-shot run of the same image and format (the one-shot
  JSON is the daemon's JSON plus a newline), and every failing image the "ERROR: " reply that
  carries the one-shot run's error;
- every request that is cut short or breaks a limit gets no reply at all;
- the daemon never exits, and still answers at the end;
- its resident memory at the end is at most 2% above what it was after the first 100 requests.

Run from the repository, after a release build (see README.md, "Daemon soak test"):

    tests/soak/daemon_soak.py [--vorx build/release/src/cli/vorx] [--requests 5000] [--clients 6]
                              [--silent 3] [--images /work/shared/eval/real/*.jpg]
"""

import argparse
import collections
import multiprocessing
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FORMATS = ["json", "text", "text-ordered", "tsv", "markdown"]
# Daemon words and the one-shot format whose bytes they get: exactly json, tsv and markdown name
# their format; every other word gets the text rows.
WORDS = {"json": "json", "text": "text", "text-ordered": "text-ordered", "tsv": "tsv",
         "markdown": "markdown", "TSV": "text", "Json": "text", "plain": "text"}
REQUEST_LIMIT_SECONDS = 30
MAX_LINE_BYTES = 4096


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vorx", default=os.path.join(ROOT, "build/release/src/cli/vorx"))
    parser.add_argument("--models", default=os.path.join(ROOT, "models"))
    parser.add_argument("--requests", type=int, default=5000, help="requests in all (at least 200)")
    parser.add_argument("--clients", type=int, default=6, help="client processes")
    parser.add_argument("--silent", type=int, default=3, help="clients that send nothing")
    parser.add_argument("--images", nargs="*", default=[], help="more valid PNG or JPEG pages")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.requests < 200:
        parser.error("--requests must be at least 200")
    return args


def model_args(models):
    return ["--det-model", os.path.join(models, "det.mnn"), "--rec-model", os.path.join(models, "rec.mnn"),
            "--dict", os.path.join(models, "ppocr_keys_v1.txt")]


def repo_images():
    """The valid pages of the repository: the sample page, a blank page and the golden crops."""
    names = ["samples/page.png", "tests/data/cli/blank.png"]
    golden = os.path.join(ROOT, "tests/data/golden")
    names += sorted(os.path.join("tests/data/golden", n) for n in os.listdir(golden) if n.endswith(".png"))
    return [os.path.join(ROOT, n) for n in names]


def write_bad_files(folder, pages):
    """Files that fail to load: corrupt, truncated, of an unsupported type, missing."""
    rng = random.Random(7)
    page = open(os.path.join(ROOT, "samples/page.png"), "rb").read()
    files = {
        "garbage.png": bytes(rng.randrange(256) for _ in range(3000)),
        "garbage.jpg": b"\xff\xd8\xff\xe0" + bytes(rng.randrange(256) for _ in range(3000)),
        "signature_only.png": page[:8],
        "half_page.png": page[: len(page) // 2],
        "header_only.png": page[:100],
        "png_named.jpg": page,
        "empty.png": b"",
        "picture.gif": b"GIF89a" + bytes(20),
        "notes.txt": b"not an image\n",
    }
    jpegs = [p for p in pages if p.lower().endswith((".jpg", ".jpeg"))]
    if jpegs:
        data = open(jpegs[0], "rb").read()
        files["half_page.jpg"] = data[: len(data) // 2]
        files["no_scan.jpg"] = data[:600]
    shutil.copy(os.path.join(ROOT, "tests/data/cli/corrupt.png"), os.path.join(folder, "corrupt.png"))
    paths = [os.path.join(folder, "corrupt.png")]
    for name, data in files.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    paths.append(os.path.join(folder, "missing.png"))
    paths.append(os.path.join(folder, "no_such_folder", "page.jpg"))
    return paths


def unquote_debug(text):
    """The text inside a debug-quoted string: backslash escapes undone."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            simple = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'"}
            if nxt in simple:
                out.append(simple[nxt])
                i += 2
                continue
            if nxt == "u" and text[i + 2] == "{":
                end = text.index("}", i)
                out.append(chr(int(text[i + 3:end], 16)))
                i = end + 1
                continue
        out.append(c)
        i += 1
    return "".join(out)


def one_shot(job):
    """A one-shot run: the expected daemon reply for a valid image, or for a failing one."""
    vorx, models, image, fmt = job
    run = subprocess.run([vorx] + model_args(models) + ["-f", fmt, image], capture_output=True)
    if run.returncode == 0:
        out = run.stdout
        if fmt == "json":
            assert out.endswith(b"\n"), image
            out = out[:-1]
        return job, "valid", out
    last = run.stderr.decode("utf-8", "replace").rstrip("\n").split("\n")[-1]
    prefix, suffix = 'Error: ImageError("', '")'
    if run.returncode != 1 or not last.startswith(prefix) or not last.endswith(suffix):
        raise RuntimeError(f"unexpected one-shot failure for {image}: status {run.returncode}: {last}")
    message = unquote_debug(last[len(prefix):-len(suffix)])
    return job, "error", f"ERROR: Image processing error: {message}\n".encode()


def talk(sock_path, payload, close_early=False, read_timeout=900.0):
    """Sends `payload`, closes the sending side and reads the reply to the end. Returns the reply
    (None when the client left before it) and the seconds the connection took."""
    started = time.monotonic()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(read_timeout)
        s.connect(sock_path)
        try:
            if payload is not None:
                s.sendall(payload)
                s.shutdown(socket.SHUT_WR)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the daemon hung up first (a broken limit): what it sent still counts
        if close_early:
            return None, time.monotonic() - started
        chunks = []
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        except ConnectionResetError:
            pass  # a daemon that closes with our bytes unread resets the connection
        return b"".join(chunks), time.monotonic() - started


def run_request(spec):
    """Runs one request; returns (kind, problem or None)."""
    kind, sock_path = spec["kind"], spec["socket"]
    try:
        if kind == "silent":
            reply, seconds = talk(sock_path, None)
            if reply:
                return kind, f"silent client got {reply[:80]!r}"
            if seconds < REQUEST_LIMIT_SECONDS - 1:
                return kind, f"silent client dropped after {seconds:.1f} s"
            return kind, None
        if kind == "gone":
            talk(sock_path, spec["payload"], close_early=True)
            return kind, None
        reply, _ = talk(sock_path, spec["payload"])
        if reply != spec["expected"]:
            return kind, f"{spec['label']}: expected {spec['expected'][:120]!r}, got {reply[:120]!r}"
        return kind, None
    except OSError as error:
        return kind, f"{spec.get('label', kind)}: {error!r}"


def plan(args, sock_path, valid, failing, rng):
    """The requests: the first 100 visit every valid image and every failing kind; the rest are
    a random mix, with the silent clients spread through it."""
    valid_images = sorted({image for image, _ in valid})
    # The repository's small crops and blank page take a fraction of a page's time.
    small = [image for image in valid_images if image.startswith(os.path.join(ROOT, "tests/data/"))]

    def valid_request(image, word):
        payload = f"{word}\n{image}\n".encode()
        if rng.random() < 0.2:  # CR LF line ends and surrounding white space are trimmed
            payload = f" {word}\t\r\n  {image} \r\n".encode()
        return {"kind": "valid", "label": f"{word} {os.path.basename(image)}", "payload": payload,
                "expected": valid[(image, WORDS[word])]}

    def failing_request(path, kind):
        word = rng.choice(list(WORDS))
        return {"kind": kind, "label": f"{word} {os.path.basename(path)}",
                "payload": f"{word}\n{path}\n".encode(), "expected": failing[path]}

    def make(kind):
        if kind == "valid":
            image = rng.choice(valid_images) if rng.random() < 0.15 else rng.choice(small)
            return valid_request(image, rng.choice(list(WORDS)))
        if kind == "missing":
            return failing_request(rng.choice([p for p in failing if not os.path.exists(p)]), kind)
        if kind == "bad image":
            return failing_request(rng.choice([p for p in failing if os.path.exists(p)]), kind)
        if kind == "half":
            payload = rng.choice([b"json\n", b"json", b"", b"tsv\r\n", "markdown\n".encode()])
            return {"kind": kind, "label": f"half {payload!r}", "payload": payload, "expected": b""}
        if kind == "long":
            image = rng.choice(small)
            long_word = b"j" * (MAX_LINE_BYTES + 1 + rng.randrange(20000))
            payload = rng.choice([long_word + b"\n" + image.encode() + b"\n",
                                  b"json\n" + b"/" * (MAX_LINE_BYTES + 1) + b"\n",
                                  long_word])
            return {"kind": kind, "label": f"long line of {len(payload)} bytes", "payload": payload, "expected": b""}
        if kind == "invalid utf-8":
            payload = rng.choice([b"json\n\xff\xfe.png\n", b"js\xc3on\n/tmp/x.png\n", b"text\n\xed\xa0\x80\n"])
            return {"kind": kind, "label": f"invalid {payload!r}", "payload": payload, "expected": b""}
        if kind == "gone":
            image = rng.choice(repo_images())
            return {"kind": kind, "label": "gone", "payload": f"json\n{image}\n".encode()}
        raise ValueError(kind)

    # Resident memory is measured after the same requests at both ends: every valid image once.
    settle = [valid_request(image, "json") for image in valid_images]
    warm = [make(kind) for kind in ["missing", "bad image", "half", "long", "invalid utf-8", "gone"]]
    while len(warm) + len(settle) < 100:
        warm.append(make(rng.choices(["valid", "missing", "bad image", "half"], [6, 1, 1, 1])[0]))

    kinds = ["valid", "missing", "bad image", "half", "long", "invalid utf-8", "gone"]
    weights = [55, 8, 12, 6, 5, 4, 10]
    rest = [make(rng.choices(kinds, weights)[0]) for _ in range(args.requests - len(warm) - len(settle) - args.silent)]
    for i in range(args.silent):
        rest.insert((i + 1) * len(rest) // (args.silent + 1), {"kind": "silent", "label": "silent"})
    for spec in warm + rest + settle:
        spec["socket"] = sock_path
    return warm, rest, settle


def resident_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field}")


def resident_text(pid):
    """Resident memory with its anonymous and file-backed parts (the program's and libraries' code)."""
    return (f"{resident_kib(pid)} KiB (anonymous {resident_kib(pid, 'RssAnon')}, "
            f"files {resident_kib(pid, 'RssFile')})")


def start_daemon(args, sock_path, log_path):
    log = open(log_path, "wb")
    # A fixed threshold for glibc's use of mmap: blocks above 128 KiB go back to the system when
    # freed, so resident memory follows what the daemon holds, not when glibc's adaptive
    # threshold happens to return a block.
    env = dict(os.environ, GLIBC_TUNABLES="glibc.malloc.mmap_threshold=131072")
    daemon = subprocess.Popen([args.vorx] + model_args(args.models) + ["--serve", "--socket", sock_path,
                                                                       "--idle", "3600"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log, env=env)
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        with open(log_path, "rb") as f:
            if b"model loaded; ready" in f.read():
                return daemon
        if daemon.poll() is not None:
            raise RuntimeError(f"the daemon exited with status {daemon.returncode} before it was ready")
        time.sleep(0.2)
    daemon.kill()
    raise RuntimeError("the daemon was not ready within 300 s")


def soak(args, work):
    """The whole run in the folder `work`; returns the problems found."""
    rng = random.Random(args.seed)
    daemon = None
    try:
        pages = repo_images() + [os.path.abspath(p) for p in args.images]
        failing_paths = write_bad_files(work, pages)
        print(f"one-shot runs of {len(pages)} pages in {len(FORMATS)} formats and {len(failing_paths)} failing paths...",
              flush=True)
        jobs = [(args.vorx, args.models, p, f) for p in pages for f in FORMATS]
        jobs += [(args.vorx, args.models, p, "json") for p in failing_paths]
        valid, failing = {}, {}
        with multiprocessing.Pool(4) as pool:
            for (_, _, image, fmt), outcome, reply in pool.imap_unordered(one_shot, jobs):
                if outcome == "valid" and image in failing_paths:
                    raise RuntimeError(f"{image} was meant to fail but was read")
                if outcome == "error" and image not in failing_paths:
                    raise RuntimeError(f"{image} failed in a one-shot run: {reply!r}")
                (valid if outcome == "valid" else failing)[(image, fmt) if outcome == "valid" else image] = reply

        sock_path = os.path.join(work, "vorx.sock")
        log_path = os.path.join(work, "daemon.log")
        daemon = start_daemon(args, sock_path, log_path)
        warm, rest, settle = plan(args, sock_path, valid, failing, rng)

        problems, counts = [], collections.Counter()

        def settle_and_measure():
            for spec in settle:
                kind, problem = run_request(spec)
                counts[kind] += 1
                if problem:
                    problems.append(problem)
            return resident_kib(daemon.pid) if daemon.poll() is None else 0

        started = time.monotonic()
        with multiprocessing.Pool(args.clients) as pool:
            for kind, problem in pool.imap(run_request, warm, chunksize=4):
                counts[kind] += 1
                if problem:
                    problems.append(problem)
            rss_warm = settle_and_measure()
            done = sum(counts.values())
            print(f"after {done} requests: resident {resident_text(daemon.pid)}", flush=True)
            for kind, problem in pool.imap_unordered(run_request, rest, chunksize=8):
                counts[kind] += 1
                done += 1
                if problem:
                    problems.append(problem)
                if done % 500 == 0:
                    print(f"{done} requests, {time.monotonic() - started:.0f} s, "
                          f"resident {resident_text(daemon.pid)}, {len(problems)} problems", flush=True)

        # Still serving, and at the point of the workload where the first measurement was made.
        rss_end = settle_and_measure()
        alive = daemon.poll() is None
        if alive:
            print(f"at the end: resident {resident_text(daemon.pid)}", flush=True)
        elapsed = time.monotonic() - started

        with open(log_path, "rb") as f:
            log = f.read().decode("utf-8", "replace")
        conn_errors = log.count("conn error: ")
        limit_breakers = counts["long"] + counts["invalid utf-8"] + counts["silent"]

        print(f"\n{sum(counts.values())} requests in {elapsed:.0f} s from {args.clients} client processes:")
        for kind, n in sorted(counts.items()):
            print(f"  {kind:14} {n}")
        print(f"daemon alive: {alive}; 'conn error' lines: {conn_errors} "
              f"(at least {limit_breakers} expected from broken limits)")
        growth = (rss_end - rss_warm) / rss_warm * 100 if rss_warm else 0.0
        print(f"resident memory: {rss_warm} KiB after the first {len(warm) + len(settle)} requests, {rss_end} KiB at the end "
              f"({growth:+.2f}%)")

        failed = list(problems)
        if not alive:
            failed.append(f"the daemon exited with status {daemon.returncode}")
        if growth > 2.0:
            failed.append(f"resident memory grew by {growth:.2f}% (limit 2%)")
        if conn_errors < limit_breakers:
            failed.append("fewer 'conn error' lines than requests that broke a limit")
        return failed
    finally:
        if daemon is not None and daemon.poll() is None:
            daemon.kill()
            daemon.wait()


def main():
    args = parse_args()
    if not os.access(args.vorx, os.X_OK):
        sys.exit(f"no vorx executable at {args.vorx}: build it first (see README.md)")
    work = tempfile.mkdtemp(prefix="vorx-soak-")
    failed = soak(args, work)
    if failed:
        print(f"\nFAILED: {len(failed)} problems", file=sys.stderr)
        for problem in failed[:50]:
            print(f"  {problem}", file=sys.stderr)
        print(f"the daemon's log and the test files are in {work}", file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("\nPASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
