#!/usr/bin/env python3
"""Writes a part file of parts with many edges, as flattened arcs give them: flanges with bolt
holes, rounded plates with a rounded cut-out, gears, filleted brackets and smooth blobs (34 parts,
52 to 101 edges on the outline; a 400 wide sheet). For timing the strip search's region tests on
drawings like a shop's, where the benchmark instances have few edges.

Usage: make_many_edges.py [--times K] [--length L] > SHAPES0.txt
(--times K: K times as many copies of each part; --length: the sheet length, 1500 by default)
"""

import argparse
import math
import random


def circle(cx, cy, r, n):
    return [(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n))
            for k in range(n)]


def rounded_rect(x0, y0, w, h, r, seg):
    pts = []
    for cx, cy, a0 in [(w - r, r, -90), (w - r, h - r, 0), (r, h - r, 90), (r, r, 180)]:
        for k in range(seg + 1):
            a = math.radians(a0 + 90 * k / seg)
            pts.append((x0 + cx + r * math.cos(a), y0 + cy + r * math.sin(a)))
    return pts


def gear(teeth, r0, r1):
    pts = []
    for t in range(teeth):
        for f, r in [(0, r0), (0.15, r1), (0.5, r1), (0.65, r0)]:
            a = 2 * math.pi * (t + f) / teeth
            pts.append((r * math.cos(a), r * math.sin(a)))
    return pts


def bracket(a, b, t, r, seg):
    """An L of legs a and b, thickness t, its inner corner filleted with radius r."""
    pts = [(0, 0), (a, 0), (a, t)]
    for k in range(seg + 1):
        ang = math.radians(270 - 90 * k / seg)
        pts.append((t + r + r * math.cos(ang), t + r + r * math.sin(ang)))
    return pts + [(t, b), (0, b)]


def blob(n, r, rng):
    pts = []
    for k in range(n):
        a = 2 * math.pi * k / n
        rho = r * (0.7 + 0.3 * math.sin(3 * a) + 0.05 * rng.random())
        pts.append((rho * math.cos(a), rho * math.sin(a)))
    return pts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--times", type=int, default=1)
    parser.add_argument("--length", type=float, default=1500)
    args = parser.parse_args()
    rng = random.Random(5)
    bolts = [circle(27 * math.cos(a), 27 * math.sin(a), 5, 16)
             for a in (0, math.pi / 2, math.pi, 3 * math.pi / 2)]
    parts = [
        ("Flange", 6, circle(0, 0, 40, 64), [circle(0, 0, 15, 32)] + bolts),
        ("Plate", 8, rounded_rect(0, 0, 120, 60, 10, 12), [rounded_rect(45, 20, 30, 20, 4, 6)]),
        ("Gear", 6, gear(20, 30, 36), [circle(0, 0, 8, 24)]),
        ("Bracket", 8, bracket(90, 70, 20, 12, 16), []),
        ("Blob", 6, blob(100, 45, rng), []),
    ]
    out = ["SheetLength: %g" % args.length, "SheetWidth: 400", "SheetThickness 10", ""]
    for name, count, outline, holes in parts:
        out += ["Part", "Name", name, "PartNumOfSameType", str(count * args.times), "OutLoop"]
        out += ["%.6f,%.6f" % p for p in outline] + ["EndOutLoop"]
        for hole in holes:
            out += ["InnerLoop"] + ["%.6f,%.6f" % p for p in hole] + ["EndInnerLoop"]
        out += ["EndPart"]
    print("\n".join(out))


if __name__ == "__main__":
    main()
