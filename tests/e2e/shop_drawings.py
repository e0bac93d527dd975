"""Writes a battery of shop drawings with ezdxf into a folder, the way they come from the shop:
coordinates with float noise, names in formatted MTEXT, outlines with small gaps, title frames and
construction geometry on layers of their own, and parts that keep their grain or may be flipped.

Each drawing's expected part names and net area stand beside it in DRAWINGS; the areas are those
of the shapes as designed (the noise and the gaps change them by far less than 1e-4).
"""

import math
import random

import ezdxf

# name -> (part names, net area of one copy of the drawing)
DRAWINGS = {
    "noisy_lines": (["Noisy"], 150 * 100),
    "noisy_ell": (["Ell"], 60 * 20 + 20 * 40),
    "formatted_mtext": (["Flange"], 80 * 40 - 20 * 10),
    "percent_text": (["Gusset"], 60 * 40 / 2),
    "gapped": (["Gapped"], 200 * 105),
    "layered": (["Bracket"], 120 * 60 - 2 * 10 * 10),
    "grain": (["Grain"], 90 * 30),
    "wedge": (["Wedge"], 60 * 40 / 2 - (6 * 6 - math.pi * 6 * 6 / 4)),
}

# The wedge as drawn: (x, y, bulge) from each vertex to the next; the right angle at (0, 0) is
# rounded by a quarter circle of radius 6 about (6, 6), from (0, 6) to (6, 0).
WEDGE = [(6, 0, 0), (60, 0, 0), (0, 40, 0), (0, 6, math.tan(math.pi / 8))]


def new():
    doc = ezdxf.new("R2010", units=4)
    return doc, doc.modelspace()


def noisy(value, size, rng, relative):
    """A coordinate as an exporter writes it: moved by up to `relative` of the part's size."""
    return value + rng.uniform(-relative, relative) * size


def noisy_polygon_lines(msp, points, size, rng, relative):
    """An outline of LINEs whose shared ends each carry their own noise (no end meets exactly)."""
    n = len(points)
    for i in range(n):
        a, b = points[i], points[(i + 1) % n]
        msp.add_line((noisy(a[0], size, rng, relative), noisy(a[1], size, rng, relative)),
                     (noisy(b[0], size, rng, relative), noisy(b[1], size, rng, relative)))


def write_all(folder, seed=7):
    rng = random.Random(seed)

    # 150 x 100 of LINEs as an exporter writes them: each side 1e-7 outside the rectangle
    # [0, 150] x [0, 100] (149.99999999999997 at one end), shared ends that differ by up to
    # 1e-7 and a closing end that misses by 1e-7. Two copies side by side overlap by 2e-7 along a
    # whole side when the box tests take them as touching. The name is an MTEXT with the alignment
    # prefix most CAD programs write.
    doc, msp = new()
    msp.add_line((-0.0000001, -0.0000001), (149.99999999999997, -0.0000000999))
    msp.add_line((150.0000001, -0.0000001), (150.0000001, 100.0000001))
    msp.add_line((150.0000000999, 100.0000001), (-0.0000000999, 100.0000001))
    msp.add_line((-0.0000001, 100.0000001), (-0.0000001, 0))
    msp.add_mtext("\\A1;name:Noisy", dxfattribs={"char_height": 5, "insert": (40, 50)})
    doc.saveas(f"{folder}/noisy_lines.dxf")

    # An L of 60 x 60 (legs 20 wide) whose every vertex is moved by up to 1e-6 of its size.
    doc, msp = new()
    ell = [(0, 0), (60, 0), (60, 20), (20, 20), (20, 60), (0, 60)]
    noisy_polygon_lines(msp, ell, 60, rng, 1e-6)
    msp.add_text("name:Ell", dxfattribs={"height": 3}).set_placement((5, 5))
    doc.saveas(f"{folder}/noisy_ell.dxf")

    # An 80 x 40 plate with a 20 x 10 slot, named by an MTEXT full of formatting codes.
    doc, msp = new()
    msp.add_lwpolyline([(0, 0), (80, 0), (80, 40), (0, 40)], close=True)
    msp.add_lwpolyline([(50, 15), (70, 15), (70, 25), (50, 25)], close=True)
    msp.add_mtext("{\\fArial|b1|i0|c0|p34;\\H3.5;\\C1;name:}{\\LFlange\\l}\\Pthick=8",
                  dxfattribs={"char_height": 3, "insert": (5, 20)})
    doc.saveas(f"{folder}/formatted_mtext.dxf")

    # A right triangle with legs 60 and 40, named by a TEXT with underline codes.
    doc, msp = new()
    msp.add_lwpolyline([(0, 0), (60, 0), (0, 40)], close=True)
    msp.add_text("%%uname:Gusset%%u", dxfattribs={"height": 2}).set_placement((5, 5))
    doc.saveas(f"{folder}/percent_text.dxf")

    # 200 x 105 of LINEs, each 0.025 short at either end: gaps of about 0.035 at the corners.
    doc, msp = new()
    corners = [(0, 0), (200, 0), (200, 105), (0, 105)]
    for i in range(4):
        a, b = corners[i], corners[(i + 1) % 4]
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        ux, uy = (b[0] - a[0]) / length, (b[1] - a[1]) / length
        msp.add_line((a[0] + 0.025 * ux, a[1] + 0.025 * uy), (b[0] - 0.025 * ux, b[1] - 0.025 * uy))
    msp.add_text("name:Gapped", dxfattribs={"height": 4}).set_placement((20, 20))
    doc.saveas(f"{folder}/gapped.dxf")

    # A 120 x 60 bracket on layer Cut with two 10 x 10 holes from a block drawn on layer 0 and
    # inserted on Cut; a title frame round it on FRAME, a dimension outline across it on DIM, a
    # construction circle on Construction, and the same block inserted on DIM (not a hole).
    doc, msp = new()
    for layer in ("Cut", "FRAME", "DIM", "Construction", "Text"):
        doc.layers.add(layer)
    msp.add_lwpolyline([(0, 0), (120, 0), (120, 60), (0, 60)], close=True,
                       dxfattribs={"layer": "Cut"})
    hole = doc.blocks.new(name="HOLE10")
    hole.add_lwpolyline([(-5, -5), (5, -5), (5, 5), (-5, 5)], close=True)
    msp.add_blockref("HOLE10", (20, 30), dxfattribs={"layer": "Cut"})
    msp.add_blockref("HOLE10", (100, 30), dxfattribs={"layer": "Cut"})
    msp.add_blockref("HOLE10", (60, 30), dxfattribs={"layer": "DIM"})
    msp.add_lwpolyline([(-30, -30), (150, -30), (150, 90), (-30, 90)], close=True,
                       dxfattribs={"layer": "FRAME"})
    msp.add_lwpolyline([(60, -10), (140, -10), (140, 70), (60, 70)], close=True,
                       dxfattribs={"layer": "DIM"})
    msp.add_circle((60, 45), 8, dxfattribs={"layer": "Construction"})
    msp.add_text("name:Bracket", dxfattribs={"height": 4, "layer": "Text"}).set_placement((35, 10))
    doc.saveas(f"{folder}/layered.dxf")

    # A 90 x 30 strip that must keep its grain (listed with 0/180).
    doc, msp = new()
    msp.add_lwpolyline([(0, 0), (90, 0), (90, 30), (0, 30)], close=True)
    msp.add_text("name:Grain", dxfattribs={"height": 4}).set_placement((10, 10))
    doc.saveas(f"{folder}/grain.dxf")

    # A right triangle with legs 60 and 40, its right angle rounded: it has no mirror symmetry, so
    # a mirrored copy is another shape (for parts that may be flipped).
    doc, msp = new()
    msp.add_lwpolyline(WEDGE, format="xyb", close=True)
    msp.add_text("name:Wedge", dxfattribs={"height": 3}).set_placement((8, 8))
    doc.saveas(f"{folder}/wedge.dxf")


def write_list(folder, name, lines, length=1200, width=400):
    """A part list of `lines` (path TAB count [TAB field ...]) on a sheet length x width."""
    with open(f"{folder}/{name}", "w", encoding="utf-8") as f:
        f.write(f"SheetLength: {length}\nSheetWidth: {width}\nSheetThickness 10\n")
        for line in lines:
            f.write(line + "\n")
        f.write("#FileEnd\n")
