#!/usr/bin/env python3
"""The strip search over several sheets of a fixed size, beside the same parts on one strip.

For each case (a public instance, the sheet length, the rotations) it writes a copy of the
instance with that sheet length into a scratch folder (the width stays the file's), runs
`mpiexec -n P sheetnest --search strip --sheets auto` on it for the given time, checks the JSON
with the shared layout checker (--all-placed), and runs the same parts on one strip of the sheet's
width (the instance as it is) for the same time and processes. With --orders it also runs the
order search on the sheets (its defaults) for its sheet count; --options adds options to both
strip runs (--team 3, say). It prints per case: the sheets
used, the overall efficiency, the last sheet's used length, the single-strip efficiency and the
ratio of the two, the sheets the single-strip efficiency would need by area, and the order
search's sheets and efficiency. With --stock "L W N; ..." the sheet runs take that stock before
the sheets of the case's length, and the sizes of the sheets used are printed for both (the
sheets by area are then not told).

Usage: bench_sheets.py --program BUILD/sheetnest [--mpiexec M] [--processes 10] [--seconds 60]
                       [--moves N] [--seed 1] [--orders] [--shared DIR]
                       [--options "PROGRAM OPTIONS"] [--stock "L W N; ..."] [CASE...]
A CASE is NAME:LENGTH:ROTATIONS (trousers:100:2); without any, the cases below.
"""
import argparse
import json
import math
import os
import re
import shlex
import shutil
import subprocess
import tempfile

CASES = ["trousers:100:2", "shirts:35:2", "fu:20:4", "trousers:150:2", "shirts:20:2"]
BEST = re.compile(r"  最优排样长度=([0-9.e+-]+),最优排样效率=([0-9.e+-]+)%")
SHEET = re.compile(r"  第[0-9]+张板材\(")


def with_length(source, length, folder):
    """A copy of the instance whose first header line gives the sheet length."""
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    lines[0] = f"SheetLength: {length}"
    path = os.path.join(folder, "SHAPES0.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return path


def header(source):
    with open(source, encoding="utf-8") as f:
        first, second = f.readline(), f.readline()
    return float(first.split(":")[1]), float(second.split(":")[1])


def run(args, folder, options):
    command = [args.mpiexec, "-n", str(args.processes), args.program, "--encoding", "utf-8",
               "--json", "result.json"] + options
    done = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          env=dict(os.environ, LC_ALL="C"))
    if done.returncode not in (0, 2):
        raise RuntimeError(f"{' '.join(command)}: status {done.returncode}\n"
                           f"{done.stderr.decode(errors='replace')}")
    with open(os.path.join(folder, "Log.txt"), encoding="utf-8") as f:
        log = f.read().splitlines()
    with open(os.path.join(folder, "result.json"), encoding="utf-8") as f:
        result = json.load(f)
    return log, result


def check(args, folder, extra=()):
    tool = os.path.join(args.shared, "tools", "layout_check.py")
    done = subprocess.run(["/usr/bin/python3", tool, "--all-placed", *extra,
                           os.path.join(folder, "result.json")], capture_output=True, text=True)
    return "ok" if done.returncode == 0 else "FAIL " + (done.stdout + done.stderr).strip()[-120:]


def sizes(log):
    """The sizes of the sheets a log lists, in order: '100x79 30x79 ...'."""
    return " ".join(re.search(r"\(([0-9.e+-]+) x ([0-9.e+-]+)\)", line).expand(r"\1x\2")
                    for line in log if SHEET.match(line))


def budget(args):
    if args.moves:
        return ["--moves", str(args.moves), "--seed", str(args.seed)]
    return ["--time", str(args.seconds), "--seed", str(args.seed)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--mpiexec", default="mpiexec")
    parser.add_argument("--processes", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--moves", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--orders", action="store_true")
    parser.add_argument("--options", default="", help="further options of both strip runs")
    parser.add_argument("--stock", default="", help="a stock before the sheets: 'L W N; ...'")
    parser.add_argument("--shared", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                         "shared"))
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    what = f"{args.moves} moves" if args.moves else f"{args.seconds:g} s"
    print(f"strip search on sheets, {args.processes} processes, {what}, seed {args.seed}")
    print(f"{'case':<16} {'sheets':>6} {'eff %':>7} {'last':>9} | {'strip %':>7} {'ratio':>6} "
          f"{'by area':>7} | {'orders':>12} | check")
    for case in args.cases or CASES:
        name, length, rotations = case.split(":")
        source = os.path.join(args.shared, "instances", f"{name}.txt")
        _, width = header(source)
        folder = tempfile.mkdtemp(prefix="bench-sheets-")
        try:
            with_length(source, length, folder)
            common = ["--rotations", rotations] + shlex.split(args.options)
            stock = []
            if args.stock:
                stock = ["--stock", "stock.txt"]
                for place in (folder, os.path.join(folder, "orders")):
                    os.makedirs(place, exist_ok=True)
                    with open(os.path.join(place, "stock.txt"), "w", encoding="utf-8") as f:
                        f.write("\n".join(line.strip() for line in args.stock.split(";")) + "\n")
            log, result = run(args, folder, common + stock + ["--search", "strip", "--sheets",
                                                              "auto"] + budget(args))
            verdict = check(args, folder)
            sheets = len([line for line in log if SHEET.match(line)])
            best = BEST.fullmatch(log[-sheets - 1])
            last, efficiency = float(best.group(1)), float(best.group(2))
            strip_folder = os.path.join(folder, "strip")
            os.mkdir(strip_folder)
            shutil.copy(source, os.path.join(strip_folder, "SHAPES0.txt"))
            strip_log, strip_result = run(args, strip_folder, common + ["--search", "strip"] +
                                          budget(args))
            strip_best = BEST.fullmatch(strip_log[-1])
            strip_efficiency = float(strip_best.group(2))
            strip_length = float(strip_best.group(1))
            # The sheets the single-strip efficiency needs for the parts' area.
            area = strip_efficiency / 100 * strip_length * width
            by_area = math.ceil(area / (strip_efficiency / 100) / (float(length) * width) - 1e-9)
            orders = "-"
            if args.orders:
                order_folder = os.path.join(folder, "orders")
                os.makedirs(order_folder, exist_ok=True)
                with_length(source, length, order_folder)
                order_log, _ = run(args, order_folder, common + stock + ["--sheets", "auto"])
                count = len([line for line in order_log if SHEET.match(line)])
                orders = f"{count} {float(BEST.fullmatch(order_log[-count - 1]).group(2)):.2f}"
                if stock:
                    orders += " " + sizes(order_log)
            label = f"{name} {length}x{width:g}"
            used = f" | {sizes(log)}" if stock else ""
            print(f"{label:<16} {sheets:>6} {efficiency:>7.2f} "
                  f"{last:>9.4g} | {strip_efficiency:>7.2f} {efficiency / strip_efficiency:>6.3f} "
                  f"{'-' if stock else by_area:>7} | {orders:>12} | {verdict}{used}", flush=True)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
