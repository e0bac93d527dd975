#!/usr/bin/env python3
"""Where the time of an order search over processes goes, from the traces of one run.

Run the program with SHEETNEST_TRACE=PREFIX in its environment; every process then writes
PREFIX.RANK (see src/driver/run_trace.hpp). This prints, for that run:
- the phases of the master (MPI start, loading, the search, the final layout, check and writing)
  on the run's own clock, from the first process's start;
- for each process its time laying out orders during the search, split into orders whose results
  the search used and orders laid out ahead and thrown away, and its idle time;
- the processor time of the used orders (the threads' own clocks, which the machine's other work
  does not stretch: against a one-process run it shows what laying out side by side costs);
- the totals, and the speed-up the run's search reached against the sum of the used orders' times.

Usage: trace_accounts.py PREFIX
"""
import glob
import sys


def read(prefix):
    processes = {}
    for path in glob.glob(prefix + ".*"):
        rank = path.rsplit(".", 1)[1]
        if not rank.isdigit():
            continue
        events = []
        with open(path) as f:
            for line in f:
                t, what, a, b, cpu = line.split()
                events.append((float(t), what, int(a), int(b), float(cpu)))
        processes[int(rank)] = events
    return processes


def first(events, what):
    for t, w, _, _, _ in events:
        if w == what:
            return t
    return None


def main():
    processes = read(sys.argv[1])
    if 0 not in processes:
        sys.exit("no trace of the master")
    master = processes[0]
    origin = min(first(e, "main") for e in processes.values())
    end = max(first(e, "finalize") or e[-1][0] for e in processes.values())
    print(f"{len(processes)} processes; whole run {end - origin:.3f} s (first start to last end)")
    phases = ["main", "started", "loaded", "ready", "search", "searched", "recorded", "checked",
              "written", "finalize"]
    names = {"started": "MPI start", "loaded": "loading", "ready": "set-up", "search": "-",
             "searched": "search", "recorded": "final layout", "checked": "final check",
             "written": "report and files", "finalize": "end"}
    stamps = [(p, first(master, p)) for p in phases]
    stamps = [(p, t) for p, t in stamps if t is not None]
    print("master's phases (s): " + ", ".join(
        f"{names[p]} {t - stamps[i - 1][1]:.3f}" for i, (p, t) in enumerate(stamps) if i > 0
        and names[p] != "-"))
    if first(master, "search") is None or first(master, "searched") is None:
        sys.exit("the master's trace has no whole search (the run ended before or during it; "
                 "see its log)")
    start_worst = max(first(e, "ready") or 0 for e in processes.values()) - origin
    print(f"last process ready at {start_worst:.3f} s; master's search from "
          f"{first(master, 'search') - origin:.3f} to {first(master, 'searched') - origin:.3f} s")

    used = set()
    for t, w, a, b, _ in master:
        if w == "asked":
            used.update(range(a, a + b))
    window = first(master, "searched") - first(master, "search")
    s0, s1 = first(master, "search"), first(master, "searched")
    total_used = total_thrown = total_cpu = 0.0
    count_used = count_thrown = 0
    print(f"\n{'rank':>4} {'orders':>6} {'used s':>8} {'thrown s':>8} {'idle s':>8} "
          f"{'used cpu s':>10}")
    for rank in sorted(processes):
        events = processes[rank]
        opened = {}
        u = th = uc = 0.0
        n = 0
        for t, w, a, b, cpu in events:
            if w == "lay":
                opened[a] = (t, cpu)
            elif w in ("laid", "gaveup") and a in opened:
                t0, c0 = opened.pop(a)
                d = max(min(t, s1) - max(t0, s0), 0.0)
                n += 1
                if a in used:
                    u += d
                    uc += cpu - c0
                    count_used += 1
                else:
                    th += d
                    count_thrown += 1
        total_used += u
        total_thrown += th
        total_cpu += uc
        print(f"{rank:>4} {n:>6} {u:8.3f} {th:8.3f} {window - u - th:8.3f} {uc:10.3f}")
    workers = len(processes)
    idle = workers * window - total_used - total_thrown
    print(f"\nsearch {window:.3f} s on {workers} processes = {workers * window:.3f} process-s: "
          f"used orders {total_used:.3f} ({count_used}), thrown away {total_thrown:.3f} "
          f"({count_thrown}), idle {idle:.3f}; processor time of the used orders {total_cpu:.3f}")
    print(f"search speed-up against its used orders laid out one after another: "
          f"{total_used / window:.2f}")


if __name__ == "__main__":
    main()
