#!/usr/bin/env python3
"""The time of one evaluation, this build against another, side by side in the same run.

Runs bench_evaluate of both builds on the same files (each case in turn, this build first, so
that both see the same load), and prints per case the best time of one evaluation of each order
for both, and how many times faster this build is. bench_evaluate of this build also checks its
layout of the initial order against the plain scan (--check). The load of the machine is printed
before and after.

Usage: compare_evaluate.py --this BUILD/bench/bench_evaluate --base OTHER/bench/bench_evaluate
                           [--repeats R] [--no-sheet] FILE...
"""
import argparse
import os
import subprocess

ORDERS = ["initial", "reversed", "shuffle1", "shuffle2"]


def rows(binary, args):
    """The rows bench_evaluate prints, by case name: the four times in ms, and the rest."""
    out = subprocess.run([binary, *args], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        fields = line.split()
        # A case row: name (possibly two words), parts, grid points, four times, ...
        for width in (1, 2):
            if len(fields) > width + 6 and fields[width].isdigit() and fields[width + 1].isdigit():
                name = " ".join(fields[:width])
                times = fields[width + 2:width + 6]
                found[name] = (times, fields[width + 6:])
                break
        else:
            if fields and ("stopped" in line or "failed" in line):
                found[fields[0]] = (["-"] * 4, [line])
    return found


def ratio(base, this):
    try:
        return f"{float(base) / float(this):7.1f}x"
    except (ValueError, ZeroDivisionError):
        return "      -"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--this", dest="this", required=True)
    parser.add_argument("--base", required=True)
    parser.add_argument("--repeats", default="3")
    parser.add_argument("--no-sheet", action="store_true")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    print(f"{os.cpu_count()} cores; load average before: {load()}")
    print(f"best of {args.repeats} per order; times in ms of one evaluation; "
          "'faster' = base time / this build's time\n")
    cases = []
    if not args.no_sheet:
        cases.append(("sheet 6000x4000", ["--instances", "/nonexistent"]))
    for f in args.files:
        cases.append((os.path.splitext(os.path.basename(f))[0], ["--no-sheet", f]))
    print(f"{'case':<18} {'order':<9} {'base ms':>11} {'this ms':>10} {'faster':>8}  "
          f"this build: trials, plain-scan check")
    for name, extra in cases:
        common = ["--repeats", args.repeats, *extra]
        mine = rows(args.this, ["--check", *common]).get(name)
        base = rows(args.base, common).get(name)
        if mine is None or base is None:
            print(f"{name:<18} no figures (this: {mine}, base: {base})")
            continue
        for k, order in enumerate(ORDERS):
            tail = ""
            if k == 0:
                rest = mine[1]
                tail = f"  {rest[0]} trials, {rest[-1]}" if rest else ""
            print(f"{name if k == 0 else '':<18} {order:<9} {base[0][k]:>11} {mine[0][k]:>10} "
                  f"{ratio(base[0][k], mine[0][k]):>8}{tail}", flush=True)
    print(f"\nload average after: {load()}")


if __name__ == "__main__":
    main()
