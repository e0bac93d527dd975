"""Shop drawings as they come (shop_drawings.py writes them here): float noise, formatted MTEXT
names, gaps closed by --join-tolerance, layers, per-part orientations and mirroring. Each job
loads and nests with the right part count, names and net area, and every layout passes
../shared/tools/layout_check.py; the orientations of the JSON result are those each part allows,
and its transform maps the part as read onto the part as nested."""

import json
import math
import os
import random
import subprocess
import unittest

import harness
import shop_drawings

CHECKER = "/usr/bin/python3"


def ezdxf_readfile(path):
    import ezdxf
    return ezdxf.readfile(path).modelspace()


def area_of(loop):
    return abs(sum(loop[i][0] * loop[(i + 1) % len(loop)][1] -
                   loop[(i + 1) % len(loop)][0] * loop[i][1] for i in range(len(loop)))) / 2


class ShopDrawings(harness.ScratchTest):
    def setUp(self):
        super().setUp()
        try:
            import ezdxf  # noqa: F401
        except ImportError:
            self.skipTest("ezdxf is not installed")
        if harness.shared_dir() is None:
            self.skipTest("the shared tools are not here")
        self.folder = self.subfolder("shop")
        shop_drawings.write_all(self.folder)

    def nest(self, list_name, lines, options=(), status=0, width=400):
        shop_drawings.write_list(self.folder, list_name, lines, width=width)
        result = os.path.join(self.folder, list_name + ".json")
        run = harness.run(self.folder, ["--list", list_name, "--json", result, "--log",
                                        list_name + ".log", "--layout", list_name + ".dxf",
                                        "--encoding", "utf-8", *options])
        self.assertEqual(run.status, status, run.stdout.decode("utf-8", "replace") +
                         run.stderr.decode("utf-8", "replace"))
        return run, result

    def check(self, result, expected, tolerance=1e-4):
        """expected: (drawing, copies) pairs; the names, count and area (within `tolerance` of
        it) of the job."""
        parts = sum(c * len(shop_drawings.DRAWINGS[d][0]) for d, c in expected)
        area = sum(c * shop_drawings.DRAWINGS[d][1] for d, c in expected)
        tool = os.path.join(harness.shared_dir(), "tools", "layout_check.py")
        by_area = ["--area", str(area)] if tolerance <= 1e-4 else []
        done = subprocess.run([CHECKER, tool, result, "--parts", str(parts), *by_area,
                               "--all-placed"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(result, encoding="utf-8") as f:
            r = json.load(f)
        placed = [p for s in r["sheets"] for p in s["parts"]]
        names = sorted(p["name"] for p in placed)
        self.assertEqual(names, sorted(n for d, c in expected
                                       for n in shop_drawings.DRAWINGS[d][0] * c))
        net = sum(area_of(p["outline"]) - sum(area_of(h) for h in p["holes"]) for p in placed)
        self.assertAlmostEqual(net, area, delta=tolerance * area)
        return placed

    def test_noisy_drawings_nest_like_clean_ones_in_both_searches(self):
        # The runs of the two plates that failed the final check when the box tests let the
        # noise overlap (all but --rotations 4), and the same with noisy L shapes besides.
        runs = ([], ["--iterations", "3"], ["--step", "1"], ["--rotations", "4"],
                ["--search", "strip", "--moves", "2000"],
                ["--search", "strip", "--moves", "2000", "--rotations", "4"])
        for lines, expected in ((["noisy_lines.dxf\t2"], [("noisy_lines", 2)]),
                                (["noisy_lines.dxf\t2", "noisy_ell.dxf\t4"],
                                 [("noisy_lines", 2), ("noisy_ell", 4)])):
            for options in runs:
                with self.subTest(lines=lines, options=options):
                    _, result = self.nest("noisy.lst", lines, options)
                    self.check(result, expected)

    def test_names_from_formatted_texts(self):
        _, result = self.nest("names.lst", ["formatted_mtext.dxf\t2", "percent_text.dxf\t1"],
                              ["--iterations", "2"])
        placed = self.check(result, [("formatted_mtext", 2), ("percent_text", 1)])
        self.assertEqual(sorted({p["name"] for p in placed}), ["Flange", "Gusset"])

    def test_a_gap_is_named_with_the_join_tolerance_that_closes_it(self):
        run, _ = self.nest("gaps.lst", ["gapped.dxf\t1"], ["--iterations", "0"], status=1)
        said = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")
        # The corner gap is 0.025 * sqrt(2); a round tolerance above it closes it.
        self.assertIn("最小的缺口为0.0353553", said)
        self.assertIn("--join-tolerance 0.05", said)
        _, result = self.nest("gaps.lst", ["gapped.dxf\t2"],
                              ["--iterations", "0", "--join-tolerance", "0.05"])
        # The joined outline keeps one end of each gap: it differs from the drawn rectangle by
        # less than the gap along its perimeter (0.0354 * 610 of 21000).
        self.check(result, [("gapped", 2)], tolerance=1.5e-3)

    def test_layers_choose_the_cut_geometry(self):
        for options in (["--layers", "cut"], ["--ignore-layers", "frame,Dim,CONSTRUCTION"],
                        ["--layers", "Cut,DIM", "--ignore-layers", "dim"]):
            with self.subTest(options=options):
                _, result = self.nest("layers.lst", ["layered.dxf\t3"],
                                      ["--iterations", "2", *options])
                placed = self.check(result, [("layered", 3)])
                self.assertTrue(all(len(p["holes"]) == 2 for p in placed))
        # Without either option every layer is cut: the frame holds the bracket and the DIM
        # outline across it, two holes of the frame that overlap, and the drawing is refused.
        run, _ = self.nest("layers.lst", ["layered.dxf\t1"], ["--iterations", "0"], status=1)
        self.assertIn("零件\"layered.dxf\"的两个内孔相互重叠", run.stdout.decode("utf-8"))

    def test_per_part_orientations_and_mirroring(self):
        lines = ["grain.dxf\t3\t0/180", "noisy_ell.dxf\t4\tfree\tmirror",
                 "percent_text.dxf\t2\t90"]
        read = {"Grain": [(0, 0), (90, 0), (90, 30), (0, 30)],
                "Gusset": [(0, 0), (60, 0), (0, 40)]}
        for options, free in ((["--rotations", "4", "--iterations", "5"], (0, 90, 180, 270)),
                              (["--search", "strip", "--moves", "2000", "--rotations", "3"],
                               None)):
            with self.subTest(options=options):
                _, result = self.nest("orient.lst", lines, options)
                placed = self.check(result, [("grain", 3), ("noisy_ell", 4), ("percent_text", 2)])
                for p in placed:
                    turn = p["rotation"] % 360
                    near = lambda a: min(abs(turn - a), 360 - abs(turn - a)) < 1e-6  # noqa: E731
                    if p["name"] == "Grain":
                        self.assertTrue(near(0) or near(180), p["rotation"])
                    elif p["name"] == "Gusset":
                        self.assertTrue(near(90), p["rotation"])
                    elif free is not None:
                        self.assertTrue(any(near(a) for a in free), p["rotation"])
                    else:
                        self.assertTrue(any(near(a) for a in range(0, 360, 5)) or
                                        any(near(a) for a in (120, 240)), p["rotation"])
                    self.assertEqual(p["mirrored"], False if p["name"] != "Ell" else p["mirrored"])
                    if p["name"] in read:
                        a = math.radians(p["rotation"])
                        m = -1 if p["mirrored"] else 1
                        for x, y in read[p["name"]]:
                            q = (math.cos(a) * m * x - math.sin(a) * y + p["dx"],
                                 math.sin(a) * m * x + math.cos(a) * y + p["dy"])
                            self.assertLess(min(math.hypot(q[0] - v[0], q[1] - v[1])
                                                for v in p["outline"]), 1e-6)

    def test_a_part_that_fits_only_mirrored_is_mirrored_in_the_strip_search(self):
        # At 330 degrees the wedge stands 40 cos 30 + 60 sin 30 = 64.6 tall, mirrored first
        # 40 cos 30 = 34.6: across the 50 wide sheet only mirrored. Every copy comes out mirrored
        # at 330, its JSON transform maps the wedge as drawn onto its outline as nested, and the
        # polyline drawing has its rounded corner as an arc reflected with it.
        from shapely.geometry import Polygon
        from test_polyline_layout import arc_points, bulge_area
        run, result = self.nest("wedge.lst", ["wedge.dxf\t6\t330\tmirror"],
                                ["--search", "strip", "--moves", "2000", "--arc-tolerance",
                                 "0.01", "--layout-format", "polylines"], width=50)
        said = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8", "replace")
        self.assertNotIn("压缩排样未通过精确检查", said)  # the strip layout passed the final check
        placed = self.check(result, [("wedge", 6)])
        area = shop_drawings.DRAWINGS["wedge"][1]
        drawn = arc_points(shop_drawings.WEDGE)  # the wedge as read, finely
        self.assertAlmostEqual(Polygon(drawn).area, area, delta=0.01)
        nested = []
        for p in placed:
            self.assertTrue(p["mirrored"])
            self.assertAlmostEqual(p["rotation"] % 360, 330, delta=1e-6)
            a = math.radians(p["rotation"])
            moved = [(-math.cos(a) * x - math.sin(a) * y + p["dx"],
                      -math.sin(a) * x + math.cos(a) * y + p["dy"]) for x, y in drawn]
            outline = Polygon(p["outline"])
            # the outline is the drawing's with its arc cut to chords of sag 0.01 at most
            self.assertLess(outline.symmetric_difference(Polygon(moved)).area, 0.1)
            nested.append(Polygon(moved))
        loops = [list(e.get_points("xyb"))
                 for e in ezdxf_readfile(os.path.join(self.folder, "wedge.lst.dxf"))
                 if e.dxftype() == "LWPOLYLINE" and e.dxf.layer == "OUTER"]
        self.assertEqual(len(loops), 6)
        for loop in loops:
            self.assertEqual(sum(1 for _, _, b in loop if b != 0), 1)
            # an arc turned the wrong way would cut the corner in: 2 (9 pi - 18) less
            self.assertAlmostEqual(abs(bulge_area(loop)), area, places=6)
            shape = Polygon(arc_points(loop))
            self.assertEqual(sum(1 for n in nested
                                 if shape.symmetric_difference(n).area < 1e-3), 1)

    def test_orientations_in_a_part_file(self):
        text = ("SheetLength: 100\nSheetWidth: 12\nSheetThickness 10\n\n"
                "Part\nName\nEll\nPartNumOfSameType\n6\nMirror\nOutLoop\n0,0\n10,0\n10,3\n3,3\n"
                "3,8\n0,8\nEndOutLoop\nEndPart\n\n"
                "Part\nName\nTri\nPartNumOfSameType\n4\nOrientations 0/180\nOutLoop\n0,0\n9,0\n"
                "0,4\nEndOutLoop\nEndPart\n")
        self.write(self.folder, "SHAPES0.txt", text)
        result = os.path.join(self.folder, "file.json")
        run = harness.run(self.folder, ["--json", result, "--iterations", "5"])
        self.assertEqual(run.status, 0, run.stderr)
        tool = os.path.join(harness.shared_dir(), "tools", "layout_check.py")
        done = subprocess.run([CHECKER, tool, result, "--parts", "10", "--all-placed", "--area",
                               str(6 * 45 + 4 * 18)], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        with open(result, encoding="utf-8") as f:
            placed = [p for s in json.load(f)["sheets"] for p in s["parts"]]
        read = {"Ell": [(0, 0), (10, 0), (10, 3), (3, 3), (3, 8), (0, 8)],
                "Tri": [(0, 0), (9, 0), (0, 4)]}
        self.assertTrue(any(p["mirrored"] for p in placed if p["name"] == "Ell"))
        for p in placed:
            self.assertTrue(p["name"] == "Ell" or not p["mirrored"])
            a = math.radians(p["rotation"])
            m = -1 if p["mirrored"] else 1
            for x, y in read[p["name"]]:
                q = (math.cos(a) * m * x - math.sin(a) * y + p["dx"],
                     math.sin(a) * m * x + math.cos(a) * y + p["dy"])
                self.assertLess(min(math.hypot(q[0] - v[0], q[1] - v[1]) for v in p["outline"]),
                                1e-9)

    def test_noisy_copies_of_the_golden_part_lists_nest_without_a_failed_check(self):
        # Every coordinate of the golden runs' drawings (group codes 10, 20, 11, 21) moved by up
        # to 1e-7 of the list's sheet size, in a copy of the drawing folder written here.
        source = os.path.join(harness.shared_dir(), "instances", "dxf")
        rng = random.Random(23)
        for name in ("handmade", "shapes0"):
            with self.subTest(name):
                with open(os.path.join(source, name + ".lst"), encoding="utf-8") as f:
                    listed = f.read()
                size = max(float(listed.split("\n")[0][13:]), float(listed.split("\n")[1][12:]))
                drawings = sorted(set(line for line in listed.split("\n")[3:]
                                      if line.endswith(".dxf")))
                for drawing in drawings:
                    with open(os.path.join(source, drawing), encoding="utf-8") as f:
                        rows = f.read().split("\n")
                    for i in range(1, len(rows), 2):
                        if rows[i - 1].strip() in ("10", "20", "11", "21"):
                            value = float(rows[i]) + rng.uniform(-1e-7, 1e-7) * size
                            rows[i] = "%.12f" % value
                    os.makedirs(os.path.dirname(os.path.join(self.folder, drawing)), exist_ok=True)
                    with open(os.path.join(self.folder, drawing), "w", encoding="utf-8") as f:
                        f.write("\n".join(rows))
                with open(os.path.join(self.folder, name + ".lst"), "w", encoding="utf-8") as f:
                    f.write(listed)
                result = os.path.join(self.folder, name + ".json")
                run = harness.run(self.folder, ["--list", name + ".lst", "--json", result,
                                                "--log", name + ".log", "--layout", name + ".dxf"])
                self.assertEqual(run.status, 0, run.stderr)
                tool = os.path.join(harness.shared_dir(), "tools", "layout_check.py")
                parts = len([line for line in listed.split("\n")[3:] if line.endswith(".dxf")])
                done = subprocess.run([CHECKER, tool, result, "--all-placed", "--parts",
                                       str(parts)], capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout)

    def test_bad_orientation_fields_are_refused_naming_the_line(self):
        for field in ("sideways", "0/x", "0//90", "free\tmirror\textra"):
            with self.subTest(field=field):
                run, _ = self.nest("bad.lst", ["grain.dxf\t1\t" + field], status=1)
                said = run.stdout.decode("utf-8", "replace") + run.stderr.decode("utf-8",
                                                                                   "replace")
                self.assertIn("第4行", said)


if __name__ == "__main__":
    harness.main()
