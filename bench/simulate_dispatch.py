#!/usr/bin/env python3
"""What the order search over P processes could reach, whatever the machine's load: a simulation.

Input: the trace of one run on one process (SHEETNEST_TRACE=PREFIX sheetnest ...; see
src/driver/run_trace.hpp), which holds every order's own time and result in the order the search
asked for them. The simulation replays the search on P processes with the master's way of handing
out orders: one order at a time to each free process, batches made ahead on the assumption that
the current order stays the best (AHEAD of them besides the one asked for), and, once a result
beats the best, the batches ahead forgotten and made again from it. Orders laid out for a batch
that is later forgotten take the time of the order that takes their place in the search. The
master's own work (making neighbours, the report) is taken as free.

Variants: --latency S (the time from a result to the next order starting on that process, when the
process has none waiting), --depth D (orders a process holds at once: with 2 it starts its next one
as soon as it is done; the one waiting is always of a batch made ahead), --cancel (orders of a forgotten batch stop at once, those waiting and those
being laid out), --cpu (each order takes its thread's processor time, which the machine's
other work does not stretch, rather than its wall-clock time), --ahead N (batches ahead; default 2 + (P - 1) / neighbours).

Prints, for each P: the search's time, the process time in used orders, orders thrown away and
idle, and the speed-up of the search and of the whole run (the single run's other phases, its
start, loading, final layout, check and files, added unchanged to both).

Usage: simulate_dispatch.py PREFIX.0 [--processes 10,15] [--latency 0] [--depth 1] [--cancel]
"""
import argparse
import heapq


def read_single(path, cpu_clock):
    tasks = []  # (cost, rank key)
    batches = []  # task counts per asked batch
    phases = {}
    lay = None
    with open(path) as f:
        for line in f:
            t, what, a, b, cpu = line.split()
            t, a, b = (float(cpu) if cpu_clock and what in ("lay", "laid") else float(t)), int(a), int(b)
            if what == "lay":
                lay = t
            elif what == "laid":
                tasks.append([t - lay, None])
            elif what == "rank":
                tasks[-1][1] = [a, 0, b]
            elif what == "sheets":
                tasks[-1][1][1] = -a
            elif what == "ask":
                batches.append(b)
            elif what not in phases:
                phases[what] = t
    return tasks, batches, phases


def better(a, b):
    return tuple(a) > tuple(b)


class Search:
    """The search's course as one process takes it: for each batch its tasks and the best after it."""

    def __init__(self, tasks, counts):
        self.cost = []
        self.rank = []
        self.firsts = []
        at = 0
        for c in counts:
            self.firsts.append(at)
            self.cost.append([tasks[at + k][0] for k in range(c)])
            self.rank.append([tasks[at + k][1] for k in range(c)])
            at += c
        self.batches = len(counts)
        # basis[m]: (batch, index) of the order batch m is made from.
        self.basis = [None]
        current = (0, 0)
        best = self.rank[0][0]
        for m in range(1, self.batches):
            self.basis.append(current)
            for k, r in enumerate(self.rank[m]):
                if better(r, best):
                    best = r
                    current = (m, k)
        self.work = sum(sum(c) for c in self.cost)


def simulate(search, P, ahead, latency, depth, cancel):
    neighbours = max(len(c) for c in search.cost)
    last = search.batches - 1
    now = 0.0
    events = []  # (time, seq, worker, job)
    seq = 0
    # A job: dict(batch=ref, k, cost, valid flag read at the end)
    queued = [[] for _ in range(P)]  # per worker: jobs waiting (not started)
    running = [None] * P
    deque = []  # batches: dict(m, basis, valid, next, done, arrived dict)
    used = thrown = 0.0
    state = {"asked": 0, "best": None, "from": None}
    clock = {"now": 0.0}

    def make(m, basis):
        b = {"m": m, "basis": basis, "valid": basis == search.basis[m] if m > 0 else True,
             "next": 0, "done": 0, "arrived": {}, "alive": True,
             "n": len(search.cost[m])}
        deque.append(b)

    def forget_after_first():
        for b in deque[1:]:
            b["alive"] = False
        del deque[1:]
        if cancel:
            nonlocal thrown
            for w in range(P):
                queued[w] = [j for j in queued[w] if j["batch"]["alive"]]
                job = running[w]
                if job is not None and not job["batch"]["alive"]:
                    thrown += max(0.0, clock["now"] - job["start"])
                    running[w] = None
                    start(w, clock["now"])

    def next_job(ahead_only=False):
        for b in deque:
            if ahead_only and b is deque[0]:
                if b["next"] < b["n"]:
                    return None
                continue
            if b["next"] < b["n"]:
                k = b["next"]
                b["next"] += 1
                return {"batch": b, "k": k, "cost": search.cost[b["m"]][k]}
        return None

    def start(w, t):
        nonlocal seq
        if running[w] is None and queued[w]:
            job = queued[w].pop(0)
            running[w] = job
            job["start"] = t
            seq += 1
            heapq.heappush(events, (t + job["cost"], seq, w, job))

    def hand_out(t):
        # As the master does: first an order for every process that has none, then one more
        # each (up to the depth), which is always of a batch made ahead.
        for slot in range(depth):
            for w in range(P):
                if len(queued[w]) + (running[w] is not None) != slot:
                    continue
                job = next_job(ahead_only=slot > 0)
                if job is None:
                    break
                queued[w].append(job)
                # The order reaches the process a latency later, unless it waits behind another.
                start(w, t + (latency if running[w] is None else 0.0))

    def go_on_from(m, k):
        state["from"] = (m, k)
        forget_after_first()
        top = min(m + 1 + ahead, last)
        for mm in range(m + 1, top + 1):
            make(mm, (m, k))

    def tell(b, k):
        # A result of the batch asked for; the search goes on from the best so far.
        if b["n"] < neighbours or len(deque) < 2 and b["m"] == last:
            return
        if b["m"] == last:
            return
        topk, top = None, state["best"]
        for j in range(b["n"]):
            if j in b["arrived"] and better(search.rank[b["m"]][j], top):
                top, topk = search.rank[b["m"]][j], j
        if topk is not None and state["from"] != (b["m"], topk):
            go_on_from(b["m"], topk)

    def ask(m):
        state["asked"] = m
        state["from"] = None
        b = deque[0]
        assert b["m"] == m and b["valid"], (m, b["basis"], search.basis[m])
        # Top up the batches ahead (made from the current order).
        have = deque[-1]["m"]
        for mm in range(have + 1, min(m + ahead, last) + 1):
            make(mm, search.basis[m] if False else current_after(m - 1))
        for k in sorted(b["arrived"]):
            tell(b, k)

    cur = {"after": [(0, 0)]}

    def current_after(m):
        return cur["after"][m]

    make(0, None)
    for mm in range(1, min(ahead, last) + 1):
        make(mm, (0, 0))
    hand_out(0.0)
    state["best"] = None
    end = 0.0
    while events:
        t, _, w, ident = heapq.heappop(events)
        job = running[w]
        if job is not ident:
            continue  # stopped when its batch was forgotten
        clock["now"] = t
        running[w] = None
        b = job["batch"]
        d = job["cost"]
        if b["alive"] and b["valid"]:
            used += d
        else:
            thrown += d
        if b["alive"]:
            b["arrived"][job["k"]] = True
            b["done"] += 1
            if b is deque[0]:
                if b["m"] > 0:
                    tell(b, job["k"])
        start(w, t)
        # The batch asked for complete: the next is asked for.
        while deque and deque[0]["done"] == deque[0]["n"]:
            done = deque.pop(0)
            m = done["m"]
            best = state["best"]
            after = cur["after"][-1]
            for k in range(done["n"]):
                r = search.rank[m][k]
                if best is None or better(r, best):
                    best = r
                    if m > 0:
                        after = (m, k)
            state["best"] = best
            cur["after"].append(after)
            if m > 0 and state["from"] is not None and state["from"] != after:
                forget_after_first()
            if not deque or deque[0]["m"] != m + 1 or not deque[0]["valid"]:
                forget_after_first() if deque else None
                deque.clear()
                if m + 1 <= last:
                    make(m + 1, after)
            if m == last:
                end = t
                break
            ask(m + 1)
        if end:
            break
        hand_out(t)
    return end, used, thrown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trace")
    parser.add_argument("--processes", default="2,5,10,15")
    parser.add_argument("--latency", type=float, default=0.0)
    parser.add_argument("--depth", type=int, default=1)
    parser.add_argument("--cancel", action="store_true")
    parser.add_argument("--ahead", type=int)
    parser.add_argument("--cpu", action="store_true",
                        help="each order's processor time instead of its wall-clock time")
    parser.add_argument("--start", type=float, default=None,
                        help="seconds of MPI start on P processes (default: the single run's)")
    args = parser.parse_args()
    tasks, counts, phases = read_single(args.trace, args.cpu)
    search = Search(tasks, counts)
    neighbours = max(counts)
    before = phases["search"] - phases["main"]
    after = phases["finalize"] - phases["searched"]
    whole1 = before + search.work + after
    print(f"one process: {len(tasks)} orders, {search.work:.3f} s laying out; before the search "
          f"{before:.3f} s, after it {after:.3f} s (final layout "
          f"{phases['recorded'] - phases['searched']:.3f}); whole {whole1:.3f} s")
    print(f"latency {args.latency * 1e3:.2f} ms, depth {args.depth}, "
          f"{'cancel' if args.cancel else 'no cancel'}")
    print(f"{'P':>3} {'ahead':>5} {'search s':>8} {'used':>7} {'thrown':>7} {'idle':>7} "
          f"{'x search':>8} {'x whole':>8}")
    for P in [int(p) for p in args.processes.split(",")]:
        ahead = args.ahead if args.ahead is not None else 2 + (P - 1) // neighbours
        end, used, thrown = simulate(search, P, ahead, args.latency, args.depth, args.cancel)
        start = before if args.start is None else args.start
        idle = P * end - used - thrown
        whole = start + end + after
        print(f"{P:>3} {ahead:>5} {end:8.3f} {used:7.3f} {thrown:7.3f} {idle:7.3f} "
              f"{search.work / end:8.2f} {whole1 / whole:8.2f}")


if __name__ == "__main__":
    main()
