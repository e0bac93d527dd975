#!/usr/bin/env python3
"""Whole default runs on several process counts, timed, for one or two builds of the program.

For each part file and each process count it runs `mpiexec -n P sheetnest` in a scratch folder
(the part file copied in as SHAPES0.txt), takes the best wall-clock time of a few runs, and checks
that every process count gives the same log (apart from its time line) and the same drawing. It
also prints the computing time the log reports (from after the processes have started to the end
of the search), which leaves out the start of MPI itself. With
--base it times a second build in the same way, side by side, and compares its output with this
build's. The load of the machine is printed before and after, since other work on it changes the
figures.

With --options the runs get those program options too (one string, split as a shell splits words,
for example --options "--rotations 2 --step 0.25"); every figure is the best of the repeats, and
the median is printed beside it.

Usage: bench_processes.py --program BUILD/sheetnest [--base OTHER/sheetnest] [--mpiexec M]
                          [--processes 1,2,5,10,15] [--repeats 3] [--options "..."] FILE...
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import tempfile
import time

TIME_LINE = "排样计算时间为:".encode("gbk")


def run_once(mpiexec, program, part_file, processes, options):
    folder = tempfile.mkdtemp(prefix="bench-processes-")
    try:
        shutil.copy(part_file, os.path.join(folder, "SHAPES0.txt"))
        env = dict(os.environ, LC_ALL="C")
        start = time.monotonic()
        done = subprocess.run([mpiexec, "-n", str(processes), program] + options, cwd=folder,
                              env=env,
                              stdin=subprocess.DEVNULL, capture_output=True)
        seconds = time.monotonic() - start
        if done.returncode != 0:
            raise RuntimeError(f"{program} on {processes} processes: status {done.returncode}")
        with open(os.path.join(folder, "Log.txt"), "rb") as f:
            lines = f.read().split(b"\n")
        log = [line for line in lines if TIME_LINE not in line]
        reported = reported_seconds([line for line in lines if TIME_LINE in line][-1])
        with open(os.path.join(folder, "Layout.dxf"), "rb") as f:
            drawing = f.read()
        return seconds, reported, (log, drawing)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def reported_seconds(line):
    """The seconds of the log's computing-time line (given in seconds or in milliseconds)."""
    text = line.decode("gbk").split(":")[-1].strip()
    value = float(text.split()[0])
    return value / 1000 if "毫秒" in text else value


def best_of(mpiexec, program, part_file, processes, repeats, options):
    walls, logs = [], []
    output = None
    for _ in range(repeats):
        seconds, reported, out = run_once(mpiexec, program, part_file, processes, options)
        if output is not None and out != output:
            raise RuntimeError(f"{program}: two runs on {processes} processes differ")
        output = out
        walls.append(seconds)
        logs.append(reported)
    return (min(walls), min(logs), statistics.median(walls), statistics.median(logs)), output


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--base")
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("--processes", default="1,2,5,10,15")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--options", default="")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    counts = [int(p) for p in args.processes.split(",")]
    options = shlex.split(args.options)
    builds = [("this", args.program)] + ([("base", args.base)] if args.base else [])

    print(f"{os.cpu_count()} cores; load average before: {load()}")
    print(f"best of {args.repeats} whole runs{' with ' + args.options if options else ''}; "
          f"x = speed-up against the same build on {counts[0]} process(es)")
    print("wall = whole run as mpiexec takes it; log = the computing time the log reports\n")
    header = f"{'file':<14} {'P':>3}"
    for name, _ in builds:
        header += (f" {name + ' wall':>10} {'x':>6} {name + ' log':>9} {'x':>6}"
                   f" {'median x wall/log':>18}")
    print(header + "  same output")
    for part_file in args.files:
        stem = os.path.splitext(os.path.basename(part_file))[0]
        outputs = {}
        times = {}
        for p in counts:
            for name, program in builds:
                times[name, p], outputs[name, p] = best_of(args.mpiexec, program, part_file, p,
                                                           args.repeats, options)
            row = f"{stem:<14} {p:>3}"
            for name, _ in builds:
                wall, log, mwall, mlog = times[name, p]
                wall1, log1, mwall1, mlog1 = times[name, counts[0]]
                row += (f" {wall:10.3f} {wall1 / wall:6.2f} {log:9.3f} {log1 / log:6.2f}"
                        f" {mwall1 / mwall:9.2f} {mlog1 / mlog:8.2f}")
            same = all(outputs[key] == outputs["this", counts[0]] for key in outputs)
            print(row + f"  {'yes' if same else 'NO'}", flush=True)
    print(f"\nload average after: {load()}")


if __name__ == "__main__":
    main()
