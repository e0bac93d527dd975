"""Whole runs with a spacing between parts and a margin at the sheet edges, checked by other
code than the program's: the JSON result by the shared layout check (shapely), to 1e-9 of the
sheet's size, and the drawing read with ezdxf and measured with shapely, within what its six
significant digits can say. Every pair of placed parts at least the spacing apart, every part at
least the margin inside its sheet."""

import math
import os
import shutil
import subprocess
import sys

import harness

RING_JOB = """SheetLength: 30
SheetWidth: 12
SheetThickness 10

Part
Name
Frame
PartNumOfSameType
1
OutLoop
0,0
10,0
10,10
0,10
EndOutLoop
InnerLoop
2,2
8,2
8,8
2,8
EndInnerLoop
EndPart

Part
Name
Tile
PartNumOfSameType
4
OutLoop
0,0
2,0
2,2
0,2
EndOutLoop
EndPart
"""


def drawn_parts(path):
    """The parts of a layout drawing as (name, outline, holes): the sheet's 4 lines first, then per
    part its loops (outline first) as chains of lines and its name as a text."""
    import ezdxf

    entities = list(ezdxf.readfile(path).modelspace())
    parts = []
    loops = []
    chain = []
    for e in entities[4:]:
        if e.dxftype() == "TEXT":
            parts.append((e.dxf.text, loops[0], loops[1:]))
            loops = []
            continue
        start = tuple(e.dxf.start)[:2]
        end = tuple(e.dxf.end)[:2]
        chain.append(start)
        if end == chain[0]:
            loops.append(chain)
            chain = []
    return parts


def rounding(length, width):
    """How far the drawing's %.6g numbers can move a distance: a few units of the sixth digit of
    the largest coordinate."""
    return 3 * 10 ** (math.floor(math.log10(max(length, width))) - 5)


class SpacedRuns(harness.ScratchTest):
    def layout_check(self, result_path, spacing, margin, parts):
        tool = os.path.join(harness.shared_dir(), "tools", "layout_check.py")
        checked = subprocess.run([sys.executable, tool, result_path, "--spacing", str(spacing),
                                  "--margin", str(margin), "--parts", str(parts), "--all-placed"],
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        return checked.stdout

    def check_drawing(self, path, length, width, spacing, margin, parts):
        from shapely.geometry import Polygon

        tolerance = rounding(length, width)
        placed = []
        for name, outline, holes in drawn_parts(path):
            polygon = Polygon(outline, holes)
            x0, y0, x1, y1 = polygon.bounds
            # a part not placed waits beyond the sheet's lower right corner
            if x0 >= length - tolerance or y1 <= tolerance:
                continue
            self.assertGreaterEqual(x0, margin - tolerance, name)
            self.assertGreaterEqual(y0, margin - tolerance, name)
            self.assertLessEqual(x1, length - margin + tolerance, name)
            self.assertLessEqual(y1, width - margin + tolerance, name)
            placed.append((name, polygon))
        self.assertEqual(len(placed), parts)
        closest = math.inf
        for i, (a_name, a) in enumerate(placed):
            for b_name, b in placed[i + 1:]:
                d = a.distance(b)
                closest = min(closest, d)
                self.assertGreaterEqual(d, spacing - tolerance, f"{a_name} and {b_name}")
        return placed, closest

    def instance_run(self, name, options, processes):
        folder = self.subfolder(f"{name}-{processes}")
        shutil.copy(os.path.join(harness.shared_dir(), "instances", f"{name}.txt"),
                    os.path.join(folder, "SHAPES0.txt"))
        result = harness.run(folder, ["--encoding", "gbk", "--iterations", "8", *options],
                             processes=processes)
        self.assertEqual(result.status, 0, result.stderr)
        return result

    def test_public_instances_on_several_process_counts(self):
        if harness.shared_dir() is None:
            self.skipTest("no shared instances")
        # instance, options, sheet length and width, part count
        cases = [("shapes0", ["--spacing", "0.6", "--margin", "0.4"], 100, 40.004, 43),
                 ("jakobs1", ["--rotations", "4", "--spacing", "0.35", "--margin", "0.9"], 25,
                  40.004, 25),
                 ("fu", ["--rotations", "4", "--spacing", "1.1"], 72, 38.0038, 12)]
        for name, options, length, width, parts in cases:
            with self.subTest(name):
                spacing = float(options[options.index("--spacing") + 1])
                margin = float(options[options.index("--margin") + 1]) \
                    if "--margin" in options else 0.0
                runs = [self.instance_run(name, options, p) for p in (1, 3)]
                for run in runs[1:]:
                    self.assertEqual(harness.without_time(run.file("Log.txt")),
                                     harness.without_time(runs[0].file("Log.txt")))
                    self.assertEqual(run.file("Layout.dxf"), runs[0].file("Layout.dxf"))
                _, closest = self.check_drawing(os.path.join(runs[0].folder, "Layout.dxf"),
                                                length, width, spacing, margin, parts)
                # the spacing is kept, not overdone: some pair comes within a slide step of it
                self.assertLess(closest, spacing + 0.05)

    def test_json_results_pass_the_shared_layout_check(self):
        if harness.shared_dir() is None:
            self.skipTest("no shared instances")
        # instance, options, stock file, spacing, margin, part count; the last two on several
        # sheets: four remnants, and one remnant before as many full sheets as needed
        cases = [("shapes0", ["--rotations", "2"], "", 0.45, 0.3, 43),
                 ("jakobs2", ["--rotations", "4"], "", 0.7, 1.2, 25),
                 ("blaz1", ["--rotations", "2"], "", 0.15, 0.05, 28),
                 ("fu", ["--rotations", "4", "--stock", "stock.txt"], "20 38.0038 4\n", 0.9, 0.6,
                  12),
                 ("jakobs1", ["--stock", "stock.txt", "--sheets", "auto"], "8 40.004 1\n", 1.3,
                  0.4, 25)]
        for name, options, stock, spacing, margin, parts in cases:
            with self.subTest(name):
                folder = self.subfolder(f"json-{name}")
                shutil.copy(os.path.join(harness.shared_dir(), "instances", f"{name}.txt"),
                            os.path.join(folder, "SHAPES0.txt"))
                self.write(folder, "stock.txt", stock)
                result = harness.run(folder, ["--iterations", "4", "--json", "result.json",
                                              "--spacing", str(spacing), "--margin", str(margin),
                                              *options], processes=3)
                self.assertEqual(result.status, 0, result.stderr)
                summary = self.layout_check(os.path.join(folder, "result.json"), spacing, margin,
                                            parts)
                if stock:
                    self.assertNotIn("ok: 1 sheet(s)", summary)

    def test_parts_in_a_hole_keep_the_spacing_from_its_edge(self):
        from shapely.geometry import Polygon

        folder = self.subfolder("ring")
        self.write(folder, "SHAPES0.txt", RING_JOB)
        result = harness.run(folder, ["--spacing", "0.5", "--margin", "0.25", "--iterations", "3",
                                      "--json", "result.json"], processes=2)
        self.assertEqual(result.status, 0, result.stderr)
        if harness.shared_dir() is not None:
            self.layout_check(os.path.join(folder, "result.json"), 0.5, 0.25, 5)
        placed, _ = self.check_drawing(os.path.join(folder, "Layout.dxf"), 30, 12, 0.5, 0.25, 5)
        frame = [p for name, p in placed if name == "Frame"][0]
        hole = Polygon(frame.interiors[0])
        inside = [p for name, p in placed if name == "Tile" and hole.contains(p)]
        # the 6 x 6 hole less 0.5 at its edges holds 2 x 2 tiles 0.5 apart, two by two
        self.assertEqual(len(inside), 4)
        for tile in inside:
            self.assertGreaterEqual(tile.distance(hole.exterior), 0.5 - 1e-4)

    def test_zero_spacing_and_margin_give_the_default_run(self):
        if harness.shared_dir() is None:
            self.skipTest("no shared instances")
        golden = os.path.join(harness.shared_dir(), "golden")
        folder = self.subfolder("zero")
        shutil.copy(os.path.join(harness.shared_dir(), "instances", "fu.txt"),
                    os.path.join(folder, "SHAPES0.txt"))
        result = harness.run(folder, ["--encoding", "gbk", "--spacing", "0", "--margin", "0.0"],
                             processes=2)
        self.assertEqual(result.status, 0, result.stderr)
        with open(os.path.join(golden, "fu.dxf"), "rb") as f:
            self.assertEqual(result.file("Layout.dxf"), f.read())
        with open(os.path.join(golden, "fu.log"), "rb") as f:
            self.assertEqual(harness.without_time(result.file("Log.txt")),
                             harness.without_time(f.read()))

    def test_strip_search_keeps_a_spacing_and_a_margin(self):
        from shapely.geometry import Polygon

        # spacing, margin; the frame's 6 x 6 hole less the spacing at its edges holds the four
        # 2 x 2 tiles two by two (2 + D + 2 <= 6 - 2 D), so the layout is the frame's 10 long
        for spacing, margin in ((0.5, 0.0), (0.0, 0.5), (0.5, 0.25)):
            with self.subTest(spacing=spacing, margin=margin):
                folder = self.subfolder(f"strip-{spacing}-{margin}")
                self.write(folder, "SHAPES0.txt", RING_JOB)
                result = harness.run(folder, ["--search", "strip", "--moves", "2000", "--spacing",
                                              str(spacing), "--margin", str(margin), "--json",
                                              "result.json"], processes=2)
                self.assertEqual(result.status, 0, result.stderr)
                if harness.shared_dir() is not None:
                    self.layout_check(os.path.join(folder, "result.json"), spacing, margin, 5)
                placed, _ = self.check_drawing(os.path.join(folder, "Layout.dxf"), 30, 12,
                                               spacing, margin, 5)
                frame = [p for name, p in placed if name == "Frame"][0]
                hole = Polygon(frame.interiors[0])
                self.assertEqual(len([p for name, p in placed if hole.contains(p)]), 4)
                self.assertAlmostEqual(max(p.bounds[2] for _, p in placed), margin + 10,
                                       delta=1e-4)
        # zero values are the default and change nothing
        runs = []
        for options in ([], ["--spacing", "0", "--margin", "0"]):
            folder = self.subfolder(f"strip-zero-{len(options)}")
            self.write(folder, "SHAPES0.txt", RING_JOB)
            result = harness.run(folder, ["--search", "strip", "--moves", "2000"] + options)
            self.assertEqual(result.status, 0, result.stderr)
            runs.append(result.file("Layout.dxf"))
        self.assertEqual(runs[0], runs[1])

    def test_bad_values_are_refused_by_every_process(self):
        folder = self.subfolder("bad")
        self.write(folder, "SHAPES0.txt", RING_JOB)
        for option, value in (("--spacing", "-0.5"), ("--spacing", "wide"), ("--margin", "-1"),
                              ("--margin", "1e999"), ("--margin", "nan")):
            with self.subTest(f"{option} {value}"):
                result = harness.run(folder, [option, value, "--language", "en"], processes=2)
                self.assertEqual(result.status, 1)
                self.assertIn(f'bad value "{value}" for {option}'.encode(), result.stderr)
                self.assertFalse(os.path.exists(os.path.join(folder, "Layout.dxf")))


if __name__ == "__main__":
    harness.main()
