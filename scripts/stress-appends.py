#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Development stress run: many appends to one file at once, some of them
killed (SIGKILL, SIGTERM, SIGINT, SIGQUIT) at random moments, others held at
their flush, and after every round the file is checked: it reads with qpdf,
and every append that answered success has its page in it (each appender's
image has a width of its own, so its page can be found). Bounded in rounds
and in time; prints a table of what was tried and what held.

  scripts/stress-appends.py [--rounds N] [--appenders K] [--seconds S] [--shim SO] [BUILD_DIR]
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def page_widths(pdf):
    """The pixel widths of the images of the file's pages (pdfimages -list)."""
    out = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    widths = []
    for line in out.stdout.splitlines()[2:]:
        fields = line.split()
        if len(fields) > 3 and fields[2] == "image":
            widths.append(int(fields[3]))
    return widths


def qpdf_reads(pdf):
    r = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    # The library's /Size convention gives one known warning (exit 3).
    known = "reported number of objects"
    warnings = [l for l in (r.stdout + r.stderr).splitlines() if l.startswith("WARNING") and known not in l]
    return r.returncode in (0, 3) and not warnings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--appenders", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--shim", help="the fault shim (default: the build's)")
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    tool = os.path.join(args.build, "bin", "pellucid")
    shim = args.shim or os.path.join(args.build, "bin", "libtool_fault_shim.so")
    work = tempfile.mkdtemp(prefix="pellucid-stress-")
    rng = random.Random(1)
    images = []
    for i in range(args.appenders):
        path = os.path.join(work, f"page{i}.jpg")
        subprocess.run(["convert", "-size", f"{101 + i}x64", "gradient:", "-quality", "80", path], check=True)
        images.append(path)
    pdf = os.path.join(work, "doc.pdf")
    shutil.copy(os.path.join(ROOT, "tests", "fixtures", "append-library.pdf"), pdf)
    tally = {"appends": 0, "succeeded": 0, "refused busy": 0, "failed otherwise": 0, "killed": 0,
             "held at flush": 0, "rounds": 0, "lost pages": 0, "unreadable": 0}
    by_signal = {}
    succeeded_widths = {}  # width -> times its append answered success
    started = time.monotonic()
    for _ in range(args.rounds):
        if time.monotonic() - started > args.seconds:
            break
        tally["rounds"] += 1
        procs = []
        for i in range(args.appenders):
            env = dict(os.environ)
            held = rng.random() < 0.25
            if held:
                env.update(LD_PRELOAD=shim, PELLUCID_TOOL_STOP_AT_FSYNC="1")
                tally["held at flush"] += 1
            p = subprocess.Popen([tool, "append", "--quiet", pdf, images[i]], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, restore_signals=True)
            procs.append((i, p, held))
            tally["appends"] += 1
        time.sleep(rng.random() * 0.012)
        for i, p, held in procs:
            if rng.random() < 0.4:
                sig = rng.choice([signal.SIGKILL, signal.SIGTERM, signal.SIGINT, signal.SIGQUIT])
                try:
                    p.send_signal(sig)
                except ProcessLookupError:
                    pass
            if held:
                time.sleep(0.005)
                try:
                    p.send_signal(signal.SIGCONT)
                except ProcessLookupError:
                    pass
        for i, p, held in procs:
            try:
                _, err = p.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                _, err = p.communicate()
            if p.returncode == 0:
                tally["succeeded"] += 1
                succeeded_widths[101 + i] = succeeded_widths.get(101 + i, 0) + 1
            elif p.returncode < 0:
                tally["killed"] += 1
                by_signal[-p.returncode] = by_signal.get(-p.returncode, 0) + 1
            elif b"in use by another program" in err:
                tally["refused busy"] += 1
            else:
                tally["failed otherwise"] += 1
        # A killed append may have left a partial update: the next append
        # (or repair) cuts it off. What was reported appended must be there.
        subprocess.run([tool, "repair", pdf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        widths = page_widths(pdf)
        if widths is None or not qpdf_reads(pdf):
            tally["unreadable"] += 1
            print(f"round {tally['rounds']}: the file does not read; kept in {work}", file=sys.stderr)
            break
        for w, n in succeeded_widths.items():
            if widths.count(w) < n:
                tally["lost pages"] += n - widths.count(w)
                print(f"round {tally['rounds']}: {n} appends of width {w} succeeded, the file has "
                      f"{widths.count(w)}; kept in {work}", file=sys.stderr)
                succeeded_widths[w] = widths.count(w)
    elapsed = time.monotonic() - started
    print(f"{tally['rounds']} rounds of {args.appenders} appends to one file in {elapsed:.0f} s")
    for key in ("appends", "succeeded", "refused busy", "failed otherwise", "killed", "held at flush",
                "lost pages", "unreadable"):
        print(f"  {key:18} {tally[key]}")
    print("  killed by         " + ", ".join(f"{signal.Signals(s).name} {n}" for s, n in sorted(by_signal.items())))
    ok = tally["lost pages"] == 0 and tally["unreadable"] == 0
    if ok:
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
