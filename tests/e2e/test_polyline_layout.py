"""The layout drawing of closed polylines (--layout-format polylines), read back with ezdxf.

Parts come from drawings that ezdxf writes here: their loops must come out as one closed
LWPOLYLINE each, on the layer of their kind, with the arcs of the drawing as bulges that were
rotated and moved with the part. Areas are worked out from the bulges (a circular segment per
arc) and compared with the shapes drawn.
"""

import math
import os
import unittest

import harness

try:
    import ezdxf
except ImportError:  # the tests say so and skip
    ezdxf = None

R_CORNER = 6.0
R_HOLE = 8.0
# A 60 x 40 plate with corners rounded to 6 and a round hole of radius 8.
PLATE_AREA = 60 * 40 - (4 - math.pi) * R_CORNER ** 2 - math.pi * R_HOLE ** 2


def bulge_area(points):
    """The signed area of a closed loop of (x, y, bulge): the polygon of its vertices and, for each
    arc, the circular segment between the arc and its chord."""
    area = 0.0
    n = len(points)
    for i in range(n):
        x0, y0, b = points[i]
        x1, y1, _ = points[(i + 1) % n]
        area += (x0 * y1 - x1 * y0) / 2
        if b != 0:
            theta = 4 * math.atan(b)
            chord = math.hypot(x1 - x0, y1 - y0)
            radius = chord / (2 * math.sin(abs(theta) / 2))
            area += radius * radius / 2 * (theta - math.sin(theta))
    return area


def arc_points(points, step=0.01):
    """The loop flattened finely: for testing containment and overlap with plain polygons."""
    out = []
    n = len(points)
    for i in range(n):
        x0, y0, b = points[i]
        x1, y1, _ = points[(i + 1) % n]
        out.append((x0, y0))
        if b == 0:
            continue
        theta = 4 * math.atan(b)
        chord = math.hypot(x1 - x0, y1 - y0)
        radius = chord / (2 * math.sin(abs(theta) / 2))
        # the centre lies left of the chord for a counter-clockwise arc of less than half a
        # turn, right of it for more
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2
        h = radius * math.cos(theta / 2) * (1 if theta > 0 else -1)
        ux, uy = -(y1 - y0) / chord, (x1 - x0) / chord
        cx, cy = mx + ux * h, my + uy * h
        a0 = math.atan2(y0 - cy, x0 - cx)
        k = max(2, int(abs(theta) * radius / step))
        for j in range(1, k):
            a = a0 + theta * j / k
            out.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    return out


def write_plate(path):
    doc = ezdxf.new("R2010", units=4)
    msp = doc.modelspace()
    r = R_CORNER
    q = math.tan(math.pi / 8)  # a quarter circle
    msp.add_lwpolyline([(r, 0, 0, 0, 0), (60 - r, 0, 0, 0, q), (60, r, 0, 0, 0),
                        (60, 40 - r, 0, 0, q), (60 - r, 40, 0, 0, 0), (r, 40, 0, 0, q),
                        (0, 40 - r, 0, 0, 0), (0, r, 0, 0, q)], format="xyseb", close=True)
    msp.add_circle((20, 20), R_HOLE)
    msp.add_text("name:Plate", dxfattribs={"height": 3}).set_placement((40, 20))
    doc.saveas(path)


SQUARE_JOB = """SheetLength: 20
SheetWidth: 10
SheetThickness 10
Part
Name
Square
PartNumOfSameType
2
OutLoop
0,0
4,0
4,4
0,4
EndOutLoop
InnerLoop
1,1
2,1
2,2
1,2
EndInnerLoop
EndPart
"""


@unittest.skipIf(ezdxf is None, "python3-ezdxf is not installed")
class PolylineLayout(harness.ScratchTest):
    def polylines(self, doc):
        by_layer = {}
        for e in doc.modelspace():
            self.assertEqual(e.dxftype() in ("LWPOLYLINE", "TEXT"), True, e.dxftype())
            if e.dxftype() == "LWPOLYLINE":
                self.assertTrue(e.closed)
                by_layer.setdefault(e.dxf.layer, []).append(list(e.get_points("xyb")))
        return by_layer

    def test_plates_from_a_drawing_keep_their_arcs_when_rotated_and_moved(self):
        folder = self.subfolder("plates")
        write_plate(os.path.join(folder, "plate.dxf"))
        # Two plates fit the 110 x 65 sheet only if at least one stands turned by 90 degrees.
        self.write(folder, "list.txt",
                   "SheetLength: 110\nSheetWidth: 65\nSheetThickness 10\nplate.dxf\t2\n")
        result = harness.run(folder, ["--list", "list.txt", "--units", "mm", "--arc-tolerance",
                                      "0.01", "--rotations", "4", "--layout-format", "polylines"],
                             processes=2)
        self.assertEqual(result.status, 0, result.stderr)
        doc = ezdxf.readfile(os.path.join(folder, "Layout.dxf"))
        self.assertEqual(doc.header["$ACADVER"], "AC1015")
        self.assertEqual(doc.header["$INSUNITS"], 4)
        for layer in ("SHEET", "OUTER", "INNER", "LABEL"):
            self.assertIn(layer, doc.layers)
        loops = self.polylines(doc)
        self.assertEqual(sorted((k, len(v)) for k, v in loops.items()),
                         [("INNER", 2), ("OUTER", 2), ("SHEET", 1)])
        self.assertEqual([(x, y) for x, y, _ in loops["SHEET"][0]],
                         [(0, 0), (110, 0), (110, 65), (0, 65)])
        labels = [e.dxf.text for e in doc.modelspace().query("TEXT")]
        self.assertEqual(labels, ["Plate", "Plate"])
        for e in doc.modelspace().query("TEXT"):
            self.assertEqual(e.dxf.layer, "LABEL")

        turned = 0
        outers = [arc_points(p) for p in loops["OUTER"]]
        for points in loops["OUTER"]:
            # four quarter circles of the corners, written as bulges
            self.assertEqual(sum(1 for _, _, b in points if b != 0), 4)
            self.assertAlmostEqual(abs(bulge_area(points)),
                                   60 * 40 - (4 - math.pi) * R_CORNER ** 2, places=6)
            xs = [x for x, _ in arc_points(points)]
            ys = [y for _, y in arc_points(points)]
            self.assertGreaterEqual(min(xs), -1e-6)
            self.assertGreaterEqual(min(ys), -1e-6)
            self.assertLessEqual(max(xs), 110 + 1e-6)
            self.assertLessEqual(max(ys), 65 + 1e-6)
            if abs((max(xs) - min(xs)) - 40) < 1e-3 and abs((max(ys) - min(ys)) - 60) < 1e-3:
                turned += 1
        self.assertGreaterEqual(turned, 1)
        for points in loops["INNER"]:
            # the circle: two half circles of bulge 1 (or -1)
            self.assertEqual(len(points), 2)
            for _, _, b in points:
                self.assertAlmostEqual(abs(b), 1, places=12)
            self.assertAlmostEqual(abs(bulge_area(points)), math.pi * R_HOLE ** 2, places=6)

        from shapely.geometry import Polygon
        plates = [Polygon(o) for o in outers]
        holes = [Polygon(arc_points(p)) for p in loops["INNER"]]
        self.assertLess(plates[0].intersection(plates[1]).area, 1e-6)
        for hole in holes:
            self.assertEqual(sum(1 for plate in plates if plate.contains(hole)), 1)
        net = sum(p.area for p in plates) - sum(h.area for h in holes)
        self.assertAlmostEqual(net, 2 * PLATE_AREA, delta=0.05)

    def test_several_sheets_stand_side_by_side(self):
        folder = self.subfolder("sheets")
        write_plate(os.path.join(folder, "plate.dxf"))
        # One plate per 70 x 45 sheet.
        self.write(folder, "list.txt",
                   "SheetLength: 70\nSheetWidth: 45\nSheetThickness 10\nplate.dxf\t2\n")
        result = harness.run(folder, ["--list", "list.txt", "--arc-tolerance", "0.01", "--sheets",
                                      "auto", "--layout-format", "polylines"])
        self.assertEqual(result.status, 0, result.stderr)
        loops = self.polylines(ezdxf.readfile(os.path.join(folder, "Layout.dxf")))
        self.assertEqual(len(loops["SHEET"]), 2)
        self.assertEqual(len(loops["OUTER"]), 2)
        frames = [([x for x, _, _ in f], [y for _, y, _ in f]) for f in loops["SHEET"]]
        self.assertEqual(sorted(max(xs) - min(xs) for xs, _ in frames), [70, 70])
        for points in loops["OUTER"] + loops["INNER"]:
            flat = arc_points(points)
            inside = [f for f in frames
                      if all(min(f[0]) - 1e-6 <= x <= max(f[0]) + 1e-6 and
                             min(f[1]) - 1e-6 <= y <= max(f[1]) + 1e-6 for x, y in flat)]
            self.assertEqual(len(inside), 1)

    def test_parts_of_a_part_file_are_their_polygons_without_a_unit(self):
        folder = self.subfolder("square")
        self.write(folder, "SHAPES0.txt", SQUARE_JOB)
        result = harness.run(folder, ["--layout-format", "polylines"])
        self.assertEqual(result.status, 0, result.stderr)
        doc = ezdxf.readfile(os.path.join(folder, "Layout.dxf"))
        self.assertNotIn("$INSUNITS", doc.header)
        loops = self.polylines(doc)
        self.assertEqual(sorted((k, len(v)) for k, v in loops.items()),
                         [("INNER", 2), ("OUTER", 2), ("SHEET", 1)])
        for points in loops["OUTER"]:
            self.assertEqual(len(points), 4)
            self.assertAlmostEqual(abs(bulge_area(points)), 16)
        for points in loops["INNER"]:
            self.assertAlmostEqual(abs(bulge_area(points)), 1)

    def test_unknown_format_is_refused(self):
        folder = self.subfolder("bad")
        self.write(folder, "SHAPES0.txt", SQUARE_JOB)
        result = harness.run(folder, ["--layout-format", "arcs"])
        self.assertEqual(result.status, 1)
        self.assertFalse(os.path.exists(os.path.join(folder, "Layout.dxf")))


if __name__ == "__main__":
    harness.main()
