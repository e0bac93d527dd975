"""Whole runs of the strip search (--search strip): its layouts checked by shapely from the
picture, bounds worked out by hand, the same drawing on every run with a move budget, and its
log."""

import json
import os
import re
import subprocess
import unittest

import harness


def part(name, copies, outline, holes=()):
    text = f"\nPart\nName\n{name}\nPartNumOfSameType\n{copies}\nOutLoop\n"
    text += "".join(f"{x},{y}\n" for x, y in outline) + "EndOutLoop\n"
    for hole in holes:
        text += "InnerLoop\n" + "".join(f"{x},{y}\n" for x, y in hole) + "EndInnerLoop\n"
    return text + "EndPart\n"


# Two 10 x 10 frames with 8 x 8 holes on a sheet 10.5 wide, four right triangles of legs 7.3 and
# three hooks (6 x 4 with a 2 x 2 notch). The frames cannot stand one above the other, so they
# take a length of 20; two triangles fit in each hole. Without the triangles in the holes the
# triangles and hooks (106.58 + 60) would need 166.58 / 10.5 = 15.9 beyond the frames.
HOLES_JOB = "SheetLength: 60\nSheetWidth: 10.5\nSheetThickness 10\n" + \
    part("Frame", 2, [(0, 0), (10, 0), (10, 10), (0, 10)],
         [[(1, 1), (9, 1), (9, 9), (1, 9)]]) + \
    part("Tri", 4, [(0, 0), (7.3, 0), (0, 7.3)]) + \
    part("Hook", 3, [(0, 0), (6, 0), (6, 4), (4, 4), (4, 2), (2, 2), (2, 4), (0, 4)])
HOLES_AREA = 2 * 36 + 4 * 7.3 * 7.3 / 2 + 3 * 20

# Two 6 x 6 frames with 3 x 3 holes, four right triangles of legs 4, three hooks and two pegs on a
# sheet 9.5 wide: with a spacing of 0.5 and a margin of 0.25, a hook or a triangle (4 high) fits
# above another (4 + 0.5 + 4 <= 9), and a peg in a frame's hole (1 + 2 x 0.5 <= 3).
def spaced_job(length):
    return f"SheetLength: {length}\nSheetWidth: 9.5\nSheetThickness 10\n" + \
        part("Frame", 2, [(0, 0), (6, 0), (6, 6), (0, 6)],
             [[(1.5, 1.5), (4.5, 1.5), (4.5, 4.5), (1.5, 4.5)]]) + \
        part("Tri", 4, [(0, 0), (4, 0), (0, 4)]) + \
        part("Hook", 3, [(0, 0), (6, 0), (6, 4), (4, 4), (4, 2), (2, 2), (2, 4), (0, 4)]) + \
        part("Peg", 2, [(0, 0), (1, 0), (1, 1), (0, 1)])


SPACED_AREA = 2 * 27 + 4 * 8 + 3 * 20 + 2 * 1

BEST = re.compile(r"  最优排样长度=([0-9.e+-]+),最优排样效率=([0-9.e+-]+)%")
IMPROVEMENT = re.compile(r"  压缩改进: 时间=[0-9.]+ 秒,排样长度=([0-9.e+-]+),排样效率=([0-9.e+-]+)%")
SHEETS_IMPROVEMENT = re.compile(r"  压缩改进: 时间=[0-9.]+ 秒,板材数=([0-9]+),末张排样长度=([0-9.e+-]+),"
                                r"排样效率=([0-9.e+-]+)%")
SHEET = re.compile(r"  第[0-9]+张板材\(([^)]*\):零件[0-9]+个),排样长度=([0-9.e+-]+),排样效率=[0-9.e+-]+%")


def picture_parts(path):
    """The parts of a picture as shapely polygons (outline and holes), with their names."""
    from shapely.geometry import Polygon
    import xml.dom.minidom

    parts = []
    for node in xml.dom.minidom.parse(path).getElementsByTagName("path"):
        loops = []
        for piece in node.getAttribute("d").split("Z"):
            points = [tuple(map(float, p.split(","))) for p in re.split("[ML]", piece) if p]
            if points:
                loops.append(points)
        name = node.getElementsByTagName("title")[0].firstChild.data
        parts.append((name, Polygon(loops[0], loops[1:])))
    return parts


class StripRuns(harness.ScratchTest):
    def run_strip(self, folder, options, processes, status=0):
        result = harness.run(folder, ["--search", "strip", "--encoding", "utf-8", "--svg",
                                      "Layout.svg"] + options, processes=processes)
        self.assertEqual(result.status, status, result.stderr.decode(errors="replace"))
        log = result.file("Log.txt").decode("utf-8").splitlines()
        return result, log

    def check_layout(self, folder, length, width, count):
        """Every part inside [0, length] x [0, width] and no two overlapping (the picture's
        numbers have 6 digits, so the tolerances are of that size)."""
        parts = picture_parts(os.path.join(folder, "Layout.svg"))
        self.assertEqual(len(parts), count)
        for name, poly in parts:
            self.assertTrue(poly.is_valid, name)
            x0, y0, x1, y1 = poly.bounds
            self.assertGreaterEqual(x0, -1e-4, name)
            self.assertGreaterEqual(y0, -1e-4, name)
            self.assertLessEqual(y1, width + 1e-4, name)
            self.assertLessEqual(x1, length + 1e-4, name)
        reach = max(poly.bounds[2] for _, poly in parts)
        self.assertAlmostEqual(reach, length, delta=1e-4 * length)
        for i in range(len(parts)):
            for j in range(i + 1, len(parts)):
                a, b = parts[i][1], parts[j][1]
                overlap = a.intersection(b).area
                self.assertLess(overlap, 1e-4 * min(a.area, b.area), (parts[i][0], parts[j][0]))
        return parts

    def check_json(self, path, *options):
        """The JSON result, checked by the shared layout checker when it is here."""
        shared = harness.shared_dir()
        if shared is None:
            return
        tool = os.path.join(shared, "tools", "layout_check.py")
        done = subprocess.run(["/usr/bin/python3", tool, path, *options], capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(path, encoding="utf-8") as f:
            self.assertIn('"strip"', f.read())

    def test_job_with_holes_on_three_processes(self):
        folder = self.subfolder("holes")
        self.write(folder, "SHAPES0.txt", HOLES_JOB)
        result, log = self.run_strip(
            folder, ["--rotations", "4", "--moves", "3000", "--json", "result.json"], 3)
        best = BEST.fullmatch(log[-1])
        self.assertIsNotNone(best, log[-1])
        length, efficiency = float(best.group(1)), float(best.group(2))
        # No longer than the frames and the hooks in a row behind them (20 + 8), no shorter than
        # the area allows; the triangles are then in the holes.
        self.assertLessEqual(length, 28 + 1e-9)
        self.assertGreaterEqual(length, HOLES_AREA / 10.5)
        self.assertAlmostEqual(efficiency, 100 * HOLES_AREA / (length * 10.5), delta=1e-3)
        self.check_layout(folder, length, 10.5, 9)
        self.check_json(os.path.join(folder, "result.json"), "--all-placed", "--parts", "9",
                        "--area", str(HOLES_AREA))
        # The search object holds the strip search's own fields, none of the order search's.
        with open(os.path.join(folder, "result.json"), encoding="utf-8") as f:
            search = json.load(f)["search"]
        self.assertEqual(set(search), {"strategy", "seed", "time", "moves", "team", "team_groups",
                                       "rotations", "processes", "seconds"})
        self.assertEqual((search["strategy"], search["seed"], search["time"], search["moves"],
                          search["team"], search["team_groups"], search["rotations"],
                          search["processes"]), ("strip", 1, None, 3000, 1, 0, 4, 3))
        # One line per improvement, each shorter than the one before, the last the best; then
        # the closing lines.
        lines = [IMPROVEMENT.fullmatch(line) for line in log[:-4]]
        self.assertTrue(all(lines), log[:-4])
        lengths = [float(m.group(1)) for m in lines]
        self.assertEqual(lengths, sorted(lengths, reverse=True))
        self.assertEqual(len(set(lengths)), len(lengths))
        self.assertAlmostEqual(lengths[-1], length, delta=1e-5 * length)
        self.assertEqual(log[-4:-2], ["***计算结论***", "  排样图Layout.dxf请用AutoCAD打开。"])
        self.assertTrue(log[-2].startswith("  排样计算时间为:"))

    def test_a_move_budget_gives_the_same_drawing_every_run(self):
        # name, job, options, processes: one sheet; several with a spacing and a margin; a team
        # of two and one alone; a team of four in two groups on several sheets
        cases = [("one", HOLES_JOB, [], (1, 2)),
                 ("sheets", spaced_job(14), ["--sheets", "auto", "--spacing", "0.5", "--margin",
                                             "0.25"], (1, 3)),
                 ("team", HOLES_JOB, ["--team", "2", "--json", "result.json"], (3,)),
                 ("groups", spaced_job(14), ["--sheets", "auto", "--team", "4", "--team-groups",
                                             "2", "--json", "result.json"], (4,))]
        for name, job, options, counts in cases:
            for processes in counts:
                drawings = []
                for run in range(2):
                    folder = self.subfolder(f"{name}-p{processes}-{run}")
                    self.write(folder, "SHAPES0.txt", job)
                    result, log = self.run_strip(
                        folder, ["--rotations", "4", "--moves", "2000", "--seed", "5"] + options,
                        processes)
                    drawings.append((result.file("Layout.dxf"), result.file("Layout.svg"),
                                     [SHEETS_IMPROVEMENT.sub(r"\1 \2", IMPROVEMENT.sub(r"\1", line))
                                      for line in log if "排样计算时间为" not in line]))
                    if "--team" in options:
                        # The record says how the run was made, so that it can be made again.
                        with open(os.path.join(folder, "result.json"), encoding="utf-8") as f:
                            search = json.load(f)["search"]
                        self.assertEqual((search["team"], search["team_groups"],
                                          search["processes"], search["moves"], search["seed"]),
                                         (2, 0, 3, 2000, 5) if name == "team" else
                                         (4, 2, 4, 2000, 5))
                self.assertEqual(drawings[0], drawings[1], (name, processes))

    def test_a_public_instance_beats_the_order_search(self):
        shared = harness.shared_dir()
        if shared is None:
            self.skipTest("the shared instances are not here")
        source = os.path.join(shared, "instances", "fu.txt")
        folder = self.subfolder("fu")
        common = ["--input", source, "--rotations", "4", "--encoding", "utf-8"]
        orders = harness.run(folder, common + ["--log", "orders.txt", "--layout", "orders.dxf"])
        self.assertEqual(orders.status, 0)
        orders_best = BEST.fullmatch(orders.file("orders.txt").decode("utf-8").splitlines()[-1])
        result, log = self.run_strip(folder, common + ["--moves", "20000", "--json", "fu.json"],
                                     2)
        best = BEST.fullmatch(log[-1])
        length, efficiency = float(best.group(1)), float(best.group(2))
        self.check_json(os.path.join(folder, "fu.json"), "--all-placed", "--parts", "12",
                        "--area", "1083")
        # fu: 12 parts of area 1083 on a strip 38.0038 wide; the order search ends at 86.36 %.
        self.assertGreater(efficiency, float(orders_best.group(2)) + 1.0)
        self.assertGreaterEqual(length, 1083 / 38.0038)
        self.check_layout(folder, length, 38.0038, 12)

    def test_jobs_with_nothing_to_lay_out(self):
        wide = "SheetLength: 20\nSheetWidth: 10\nSheetThickness 10\n" + \
            part("Wide", 2, [(0, 0), (12, 0), (12, 11), (0, 11)])
        # name, job, exit status (2: parts left off)
        cases = [("empty", "SheetLength: 20\nSheetWidth: 10\nSheetThickness 10\n", 0),
                 ("too wide", wide, 2)]
        for name, job, status in cases:
            folder = self.subfolder(name)
            self.write(folder, "SHAPES0.txt", job)
            result, log = self.run_strip(folder, ["--rotations", "4", "--time", "1"], 2, status)
            self.assertEqual(log[-2 if status else -1], "  最优排样长度=0,最优排样效率=0%", name)
            # No improvement line; the closing lines and the drawing of the order search, which
            # leaves the parts where it leaves the parts it cannot place.
            orders = harness.run(folder, ["--rotations", "4", "--encoding", "utf-8", "--log",
                                          "orders.txt", "--layout", "orders.dxf"])
            self.assertEqual(orders.status, status, name)
            closing = orders.file("orders.txt").decode("utf-8").splitlines()[-len(log):]
            self.assertEqual([line for line in log if "排样计算时间为" not in line],
                             [line for line in closing if "排样计算时间为" not in line], name)
            self.assertEqual(result.file("Layout.dxf"), orders.file("orders.dxf"), name)

    def test_spacing_and_margin_are_kept_on_one_and_three_processes(self):
        for processes in (1, 3):
            folder = self.subfolder(f"spaced-{processes}")
            self.write(folder, "SHAPES0.txt", spaced_job(40))
            common = ["--rotations", "4", "--spacing", "0.5", "--margin", "0.25"]
            result, log = self.run_strip(folder, common + ["--moves", "3000", "--json",
                                                           "result.json"], processes)
            self.check_json(os.path.join(folder, "result.json"), "--spacing", "0.5", "--margin",
                            "0.25", "--all-placed", "--parts", "11", "--area", str(SPACED_AREA))
            best = BEST.fullmatch(log[-1])
            length, efficiency = float(best.group(1)), float(best.group(2))
            self.assertAlmostEqual(efficiency, 100 * SPACED_AREA / (length * 9.5), delta=1e-3)
            # The margin before the parts, their area over the width less the margins.
            self.assertGreaterEqual(length, 0.25 + SPACED_AREA / 9.0)
            self.check_layout(folder, length, 9.5, 11)
            # The last improvement line is the layout written; the order search, with the same
            # spacing and margin, ends longer (30.41).
            self.assertAlmostEqual(float(IMPROVEMENT.fullmatch(log[-5]).group(1)), length,
                                   delta=1e-5 * length)
            orders = harness.run(folder, common + ["--encoding", "utf-8", "--log", "orders.txt",
                                                   "--layout", "orders.dxf"])
            orders_best = BEST.fullmatch(orders.file("orders.txt").decode("utf-8").splitlines()[-1])
            self.assertLess(length, float(orders_best.group(1)) - 1.0, processes)

    def test_every_sheet_is_nested_by_the_strip_search(self):
        # name, options, processes, exit status of the order search (2: a part left off); the
        # stock file of every case, and of "widths" a stock whose sheets differ in width (a
        # remnant 12 x 9.5, then sheets 14 x 11)
        cases = [("auto", ["--sheets", "auto", "--layout", "Sheet{n}.dxf"], 1, 0),
                 ("stock", ["--stock", "stock.txt"], 2, 0),
                 ("widths", ["--stock", "widths.txt"], 2, 0),
                 ("two", ["--sheets", "2"], 3, 2),
                 ("three", ["--sheets", "3"], 2, 0)]
        common = ["--rotations", "4", "--spacing", "0.5", "--margin", "0.25", "--encoding",
                  "utf-8"]
        for name, options, processes, status in cases:
            folder = self.subfolder(f"sheets-{name}")
            self.write(folder, "SHAPES0.txt", spaced_job(14))
            self.write(folder, "stock.txt", "16 9.5 1\n12 9.5 3\n")
            self.write(folder, "widths.txt", "12 9.5 1\n14 11 2\n")
            orders = harness.run(folder, common + options + ["--log", "orders.txt"])
            self.assertEqual(orders.status, status, name)
            expected = orders.file("orders.txt").decode("utf-8").splitlines()
            ordered = [SHEET.fullmatch(line) for line in expected if SHEET.fullmatch(line)]
            # Two sheets hold the parts (148 of area, 13.5 x 9 less the margins a sheet), but
            # none of the searches finds how: with two sheets only parts are left off.
            result, log = self.run_strip(folder, options + common + [
                "--moves", "3000", "--json", "result.json"], processes, status)
            if status:
                left = [line for line in log if line.startswith("  未能排入的零件")]
                self.assertEqual(len(left), 1, name)
                unplaced = int(re.match(r"  未能排入的零件([0-9]+)个", left[0]).group(1))
                self.check_json(os.path.join(folder, "result.json"), "--spacing", "0.5",
                                "--margin", "0.25", "--parts", "11", "--unplaced",
                                str(unplaced), "--max-sheets", "2")
                continue
            sheets = [SHEET.fullmatch(line) for line in log if SHEET.fullmatch(line)]
            self.assertLessEqual(len(sheets), len(ordered), name)
            self.assertGreaterEqual(len(sheets), 2, name)
            self.check_json(os.path.join(folder, "result.json"), "--spacing", "0.5", "--margin",
                            "0.25", "--all-placed", "--parts", "11", "--area", str(SPACED_AREA),
                            "--max-sheets", str(len(sheets)))
            # The best line gives the last sheet's used length, the shortest of all sheets of its
            # size; the last improvement line as many sheets and a last length no shorter.
            best = BEST.fullmatch(log[-len(sheets) - 1])
            last = float(sheets[-1].group(2))
            self.assertEqual(float(best.group(1)), last, name)
            for sheet in sheets:
                if sheet.group(1).split(")")[0] == sheets[-1].group(1).split(")")[0]:
                    self.assertLessEqual(last, float(sheet.group(2)), name)
            lines = [SHEETS_IMPROVEMENT.fullmatch(line) for line in log
                     if SHEETS_IMPROVEMENT.fullmatch(line)]
            self.assertTrue(lines, name)
            self.assertEqual(int(lines[-1].group(1)), len(sheets), name)
            self.assertGreaterEqual(float(lines[-1].group(2)), last - 1e-9, name)
            self.assertFalse([line for line in log if line.startswith("  未能排入")], name)
            if name == "stock":
                # The remnant 16 long comes first.
                self.assertTrue(sheets[0].group(1).startswith("16 x 9.5"), name)
            if name == "widths":
                # The remnant first, then sheets of the other width.
                self.assertTrue(sheets[0].group(1).startswith("12 x 9.5"), name)
                for sheet in sheets[1:]:
                    self.assertTrue(sheet.group(1).startswith("14 x 11"), name)
        # One drawing per sheet.
        auto = self.subfolder("sheets-auto")
        count = len([f for f in os.listdir(auto) if re.fullmatch(r"Sheet[0-9]+\.dxf", f)])
        self.assertGreaterEqual(count, 2)

    def test_sheets_start_from_the_grid_and_the_fullest_comes_first(self):
        # name, job, sheets expected, parts per sheet in order, the best line's length.
        # "tiles": 300 rectangles 4 x 3 on a sheet 100 x 60 have the area of 60 x 60, which the
        # grid layout of the job's order tiles; the search's own first-fit start does not, so
        # the grid start must be taken. "halves": three parts 20 x 9.9 on sheets 20 x 20, two a
        # sheet, both sheets used to their end: the full one first, the half one last.
        cases = [("tiles", "SheetLength: 100\nSheetWidth: 60\nSheetThickness 10\n" +
                  part("Tile", 300, [(0, 0), (4, 0), (4, 3), (0, 3)]), 1, [300], 60.0),
                 ("halves", "SheetLength: 20\nSheetWidth: 20\nSheetThickness 10\n" +
                  part("Half", 3, [(0, 0), (20, 0), (20, 9.9), (0, 9.9)]), 2, [2, 1], 20.0)]
        for name, job, count, per_sheet, length in cases:
            folder = self.subfolder(f"grid-{name}")
            self.write(folder, "SHAPES0.txt", job)
            result, log = self.run_strip(folder, ["--sheets", "auto", "--rotations", "2",
                                                  "--moves", "2000", "--json", "result.json"],
                                         2)
            sheets = [line for line in log if SHEET.fullmatch(line)]
            self.assertEqual(len(sheets), count, name)
            parts = [int(re.search(r"零件([0-9]+)个", line).group(1)) for line in sheets]
            self.assertEqual(parts, per_sheet, name)
            best = BEST.fullmatch(log[-len(sheets) - 1])
            self.assertAlmostEqual(float(best.group(1)), length, delta=1e-9 * length, msg=name)
            self.check_json(os.path.join(folder, "result.json"), "--all-placed",
                            "--max-sheets", str(count))

    def test_remnants_are_passed_over_only_when_that_takes_less_sheet_area(self):
        # name, parts, stock, sheets expected (their sizes in order), efficiency.
        # "pass over": four squares 40 x 40 and sixteen 10 x 10 tile two sheets 100 x 40
        # exactly. The stock lists one such sheet, three remnants 30 x 40 and three more sheets:
        # the squares of 40 fit on no remnant, so laying the sheets out in turn puts the small
        # squares on a remnant and needs a third sheet (8,000 / (100 + 30 + 80) / 40 = 95.2 %).
        # Passing the remnants over takes two sheets at 100 %.
        # "keep": eighteen squares 12 x 12 take three remnants 30 x 40 (six each, 3,600 of sheet
        # area, 72 %) or one sheet 100 x 40 (4,000, 90 % of its used length 72): the remnants,
        # listed first, are used.
        square = lambda side: [(0, 0), (side, 0), (side, side), (0, side)]
        cases = [("pass over", part("Big", 4, square(40)) + part("Small", 16, square(10)),
                  "100 40 1\n30 40 3\n100 40 3\n", ["100 x 40"] * 2, 100.0),
                 ("keep", part("Square", 18, square(12)), "30 40 3\n100 40 3\n",
                  ["30 x 40"] * 3, 2592 / (2 * 1200 + 24 * 40) * 100)]
        for name, parts, stock, sizes, efficiency in cases:
            folder = self.subfolder("remnants-" + name.replace(" ", "-"))
            self.write(folder, "SHAPES0.txt",
                       "SheetLength: 100\nSheetWidth: 40\nSheetThickness 10\n" + parts)
            self.write(folder, "stock.txt", stock)
            result, log = self.run_strip(folder, ["--stock", "stock.txt", "--rotations", "4",
                                                  "--moves", "2000", "--json", "result.json"], 2)
            sheets = [line for line in log if SHEET.fullmatch(line)]
            self.assertEqual([re.search(r"\((.*)\)", line).group(1) for line in sheets], sizes,
                             name)
            best = BEST.fullmatch(log[-len(sheets) - 1])
            self.assertAlmostEqual(float(best.group(2)), efficiency, delta=1e-4, msg=name)
            self.check_json(os.path.join(folder, "result.json"), "--all-placed",
                            "--max-sheets", str(len(sizes)))

    def test_the_search_empties_a_sheet_the_first_fit_start_needed(self):
        # The same parts, no spacing, on sheets 13 x 9.5 (123.5 of area, less than the parts'
        # 148): the largest-first start takes four, and two hold them all. One process, so that
        # the start is the first improvement line.
        folder = self.subfolder("empties")
        self.write(folder, "SHAPES0.txt", spaced_job(13))
        result, log = self.run_strip(folder, ["--rotations", "4", "--sheets", "auto", "--moves",
                                              "3000", "--json", "result.json"], 1)
        lines = [SHEETS_IMPROVEMENT.fullmatch(line) for line in log
                 if SHEETS_IMPROVEMENT.fullmatch(line)]
        self.assertGreater(int(lines[0].group(1)), 2)
        self.assertEqual(int(lines[-1].group(1)), 2)
        self.assertEqual(len([line for line in log if SHEET.fullmatch(line)]), 2)
        self.check_json(os.path.join(folder, "result.json"), "--all-placed", "--parts", "11",
                        "--area", str(SPACED_AREA), "--max-sheets", "2")

    def test_a_sheet_the_others_cannot_take_is_still_shortened(self):
        # shirts (99 parts, 2160 of area) on sheets 20 x 40: three sheets (2400) hold the area
        # at 90 %, more than the parts reach even on one strip (87-88 %), so the attempt to
        # empty the fourth sheet must fail; it may not take the whole budget. Four sheets, the
        # last one shortened well below its 20 (the first-fit start ends it full).
        shared = harness.shared_dir()
        if shared is None:
            self.skipTest("the shared instances are not here")
        with open(os.path.join(shared, "instances", "shirts.txt"), encoding="utf-8") as f:
            lines = f.read().split("\n")
        lines[0] = "SheetLength: 20"
        folder = self.subfolder("shirts-20")
        self.write(folder, "SHAPES0.txt", "\n".join(lines))
        result, log = self.run_strip(folder, ["--rotations", "2", "--sheets", "auto", "--moves",
                                              "10000", "--json", "result.json"], 1)
        sheets = [SHEET.fullmatch(line) for line in log if SHEET.fullmatch(line)]
        self.assertEqual(len(sheets), 4)
        self.assertLess(float(sheets[-1].group(2)), 18.0)
        self.check_json(os.path.join(folder, "result.json"), "--all-placed", "--parts", "99",
                        "--max-sheets", "4")

    def test_a_time_budget_ends_the_search(self):
        # name, job, options, closing lines after the time line (the best line, one per sheet)
        cases = [("one", HOLES_JOB, [], 1),
                 ("sheets", spaced_job(13), ["--sheets", "auto", "--spacing", "0.5"], None)]
        for name, job, options, after in cases:
            folder = self.subfolder(f"time-{name}")
            self.write(folder, "SHAPES0.txt", job)
            result, log = self.run_strip(folder, ["--rotations", "4", "--time", "1"] + options, 2)
            at = [i for i, line in enumerate(log) if "排样计算时间为" in line][-1]
            match = re.fullmatch(r"  排样计算时间为:([0-9.]+) (秒|毫秒)", log[at])
            seconds = float(match.group(1)) / (1000 if match.group(2) == "毫秒" else 1)
            # The whole run within the budget and a little, the start included.
            self.assertLess(seconds, 5, name)
            self.assertIsNotNone(BEST.fullmatch(log[at + 1]), name)
            if after is not None:
                self.assertEqual(len(log), at + 1 + after, name)
            else:
                self.assertTrue(all(SHEET.fullmatch(line) for line in log[at + 2:]), name)

if __name__ == "__main__":
    harness.main()
