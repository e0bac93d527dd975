"""The JSON result against the drawing and the log, parts that do not fit, and several sheets.
Layouts are checked by ../shared/tools/layout_check.py, which uses shapely."""

import json
import math
import os
import re
import subprocess
import unittest

import harness

CHECKER = "/usr/bin/python3"


def lines_of(drawing):
    """The LINE entities of a drawing in the lines format: (layer, start x text, start y text)."""
    rows = drawing.split("\n")
    out = []
    for i in range(0, len(rows) - 1, 2):
        if rows[i].strip() == "0" and rows[i + 1] == "LINE":
            group = dict()
            j = i + 2
            while j < len(rows) - 1 and rows[j].strip() != "0":
                group[rows[j].strip()] = rows[j + 1]
                j += 2
            out.append((group["8"], group["10"], group["20"]))
    return out


def g(value):
    """The drawing's number format: printf's %.6g."""
    return "%.6g" % value


def best_efficiency(log_text):
    m = re.findall(r"最优排样效率=([^%]+)%", log_text)
    return float(m[-1]) / 100


def shorter(text, length):
    """A part file with its sheet length replaced."""
    first, rest = text.split("\n", 1)
    return f"SheetLength: {length}\n" + rest


def part_count(text):
    """The copies of a part file: a block without a count keeps the count before it."""
    count, total, copies = 0, 0, 1
    rows = text.split("\n")
    for i, row in enumerate(rows):
        if row.strip() == "PartNumOfSameType":
            copies = int(rows[i + 1])
        if row.strip() == "EndPart":
            total += copies
            count += 1
    return total


class Results(harness.ScratchTest):
    def check_layout(self, path, *options):
        tool = os.path.join(harness.shared_dir(), "tools", "layout_check.py")
        done = subprocess.run([CHECKER, tool, path, *options], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout

    def instance(self, name):
        shared = harness.shared_dir()
        if shared is None:
            self.skipTest("the shared instances are not here")
        with open(os.path.join(shared, "instances", name), encoding="utf-8") as f:
            return f.read()

    def test_golden_cases_json_matches_drawing_and_log_on_any_process_count(self):
        if harness.shared_dir() is None:
            self.skipTest("the shared instances are not here")
        for case in harness.GOLDEN_CASES:
            name = case[0]
            with self.subTest(name):
                results = {}
                for processes in (1, 3):
                    out = self.subfolder(f"{name}-{processes}")
                    path = os.path.join(out, "result.json")
                    run = harness.run_golden_case(case, out, processes, ["--json", path])
                    self.assertEqual(run.status, 0, run.stderr)
                    with open(path, "rb") as f:
                        results[processes] = f.read()
                    with open(os.path.join(out, "Layout.dxf"), encoding="ascii") as f:
                        drawing = f.read()
                    with open(os.path.join(out, "Log.txt"), "rb") as f:
                        log = f.read().decode("gbk")
                    result = json.loads(results[processes])
                    self.assertEqual(result["search"]["processes"], processes)
                    self.assertEqual(set(result["search"]),
                                     {"strategy", "iterations", "neighbours", "rotations", "step",
                                      "processes", "seconds"})
                    self.assertEqual(result["search"]["strategy"], "orders")
                    # the loops of the JSON are the loops of the drawing, in the same order
                    drawn = [(x, y) for layer, x, y in lines_of(drawing)][4:]
                    ours = []
                    for part in result["sheets"][0]["parts"]:
                        for loop in [part["outline"], *part["holes"]]:
                            ours += [(g(x), g(y)) for x, y in loop]
                    self.assertEqual(drawn, ours)
                    self.assertEqual(result["unplaced"], [])
                    # the efficiency is the log's, the length is what the parts reach
                    self.assertAlmostEqual(result["efficiency"], best_efficiency(log), places=6)
                    reach = max(x for p in result["sheets"][0]["parts"] for x, _ in p["outline"])
                    self.assertEqual(result["length"], reach)
                    self.check_layout(path, "--all-placed")
                # byte-identical apart from the time and the process count
                strip = [re.sub(rb'"(seconds|processes)": [0-9.e+-]+', b"", results[p])
                         for p in (1, 3)]
                self.assertEqual(strip[0], strip[1])

    def test_transforms_map_the_parts_as_read_onto_the_nested_loops(self):
        text = self.instance("jakobs1.txt")
        folder = self.subfolder("transforms")
        self.write(folder, "SHAPES0.txt", text)
        run = harness.run(folder, ["--rotations", "4", "--iterations", "2", "--json", "r.json"])
        self.assertEqual(run.status, 0, run.stderr)
        with open(os.path.join(folder, "r.json")) as f:
            result = json.load(f)
        # the first vertex of each part block as read, by name
        firsts = {}
        rows = text.split("\n")
        for i, row in enumerate(rows):
            if row.strip() == "Name":
                name = rows[i + 1].strip()
            if row.strip() == "OutLoop":
                x, y = re.split(r"[ ,\t]", rows[i + 1].strip())[:2]
                firsts.setdefault(name, (float(x), float(y)))
        for part in result["sheets"][0]["parts"]:
            a = math.radians(part["rotation"])
            x, y = firsts[part["name"]]
            mx = math.cos(a) * x - math.sin(a) * y + part["dx"]
            my = math.sin(a) * x + math.cos(a) * y + part["dy"]
            self.assertAlmostEqual(mx, part["outline"][0][0], places=6)
            self.assertAlmostEqual(my, part["outline"][0][1], places=6)
            self.assertIn(round(part["rotation"]) % 360, (0, 90, 180, 270))

    def short_sheet_run(self, folder_name, options, processes=1):
        text = shorter(self.instance("shapes0.txt"), 20)
        folder = self.subfolder(folder_name)
        self.write(folder, "SHAPES0.txt", text)
        run = harness.run(folder, ["--encoding", "utf-8", "--iterations", "3", "--json", "r.json",
                                   *options], processes=processes)
        with open(os.path.join(folder, "r.json")) as f:
            result = json.load(f)
        return text, folder, run, result

    def test_a_sheet_too_short_names_every_part_left_off(self):
        text, folder, run, result = self.short_sheet_run("short", [], processes=2)
        self.assertEqual(run.status, 2, run.stderr)
        total = part_count(text)
        placed = result["sheets"][0]["parts"]
        self.assertGreater(len(result["unplaced"]), 0)
        self.assertEqual(len(placed) + len(result["unplaced"]), total)
        # the warning and the report name exactly the parts missing from the sheet
        names = {}
        for p in result["unplaced"]:
            names[p["name"]] = names.get(p["name"], 0) + 1
        warning = [l for l in run.stderr.decode().splitlines() if "未能排入板材" in l]
        self.assertEqual(len(warning), 1)
        self.assertTrue(warning[0].startswith(
            f"Warning! {len(result['unplaced'])}个零件未能排入板材: "), warning)
        told = dict(re.findall(r"(\S+) x(\d+)", warning[0].split(": ", 1)[1]))
        self.assertEqual({k: int(v) for k, v in told.items()}, names)
        with open(os.path.join(folder, "Log.txt"), encoding="utf-8") as f:
            log = f.read().splitlines()
        self.assertEqual(log[-1], f"  未能排入的零件{len(result['unplaced'])}个:" +
                         ", ".join(f"{n} {c}" for n, c in names.items()))
        # the reported length is the largest x of the placed parts, at most the sheet
        reach = max(x for p in placed for x, _ in p["outline"])
        best = [l for l in log if l.startswith("  最优排样长度=")][-1]
        self.assertTrue(best.startswith(f"  最优排样长度={g(reach)},"), best)
        self.assertLessEqual(reach, 20 + 1e-5)
        self.check_layout(os.path.join(folder, "r.json"), "--parts", str(total))
        # left-off parts are drawn apart, above the sheet, on their own layer
        with open(os.path.join(folder, "Layout.dxf"), encoding="ascii") as f:
            drawn = lines_of(f.read())
        for layer, x, y in drawn:
            if layer == "0":
                self.assertLessEqual(float(x), 20 + 1e-5)
                self.assertLessEqual(float(y), 40.004 + 1e-5)
            else:
                self.assertEqual(layer, "UNPLACED")
                self.assertGreater(float(y), 40.004)

    def test_sheets_as_needed_place_every_part_on_no_more_sheets_than_first_fit(self):
        text, folder, run, result = self.short_sheet_run(
            "auto", ["--sheets", "auto", "--layout", "Layout-{n}.dxf"], processes=3)
        self.assertEqual(run.status, 0, run.stderr)
        total = part_count(text)
        self.assertEqual(result["unplaced"], [])
        self.check_layout(os.path.join(folder, "r.json"), "--all-placed", "--parts", str(total))
        # first fit over the largest-first order: the search's own start
        _, _, first_run, first = self.short_sheet_run(
            "first-fit", ["--sheets", "auto", "--iterations", "0"])
        self.assertEqual(first_run.status, 0, first_run.stderr)
        self.assertLessEqual(len(result["sheets"]), len(first["sheets"]))
        self.assertGreater(len(result["sheets"]), 1)
        # one report line per sheet, with the JSON's figures
        with open(os.path.join(folder, "Log.txt"), encoding="utf-8") as f:
            log = f.read()
        for sheet in result["sheets"]:
            line = (f"  第{sheet['index']}张板材(20 x 40.004):零件{len(sheet['parts'])}个,"
                    f"排样长度={g(sheet['length'])},排样效率={g(sheet['efficiency'] * 100)}%")
            self.assertIn(line, log)
        # overall: part area / (full sheets + used length of the last x width)
        area = sum(s["efficiency"] * s["length"] * s["width"] for s in result["sheets"])
        full = sum(s["sheet_length"] * s["width"] for s in result["sheets"][:-1])
        last = result["sheets"][-1]
        self.assertAlmostEqual(result["efficiency"],
                               area / (full + last["length"] * last["width"]), places=9)
        self.assertEqual(result["length"], last["length"])
        # one drawing per sheet, each with that sheet's parts (one TEXT per part) and its label
        for sheet in result["sheets"]:
            with open(os.path.join(folder, f"Layout-{sheet['index']}.dxf"), "rb") as f:
                drawing = f.read()
            self.assertEqual(drawing.count(b"\nTEXT\n"), len(sheet["parts"]) + 1)
            self.assertIn(f"\n  1\nSheet {sheet['index']}\n".encode(), drawing)
        self.assertFalse(os.path.exists(os.path.join(folder, "Layout-{n}.dxf")))

    def test_a_stock_of_remnants_is_used_in_order(self):
        text = self.instance("shapes0.txt")
        folder = self.subfolder("stock")
        self.write(folder, "SHAPES0.txt", text)
        self.write(folder, "stock.txt", "# remnants first\n15 40.004 1\n30 40.004 1\n")
        run = harness.run(folder, ["--iterations", "2", "--stock", "stock.txt", "--sheets", "auto",
                                   "--json", "r.json"])
        self.assertEqual(run.status, 0, run.stderr)
        with open(os.path.join(folder, "r.json")) as f:
            result = json.load(f)
        lengths = [s["sheet_length"] for s in result["sheets"]]
        self.assertEqual(lengths[:2], [15, 30])
        self.assertTrue(all(length == 100 for length in lengths[2:]), lengths)
        self.check_layout(os.path.join(folder, "r.json"), "--all-placed")
        self.write(folder, "bad.txt", "15 40\n")
        bad = harness.run(folder, ["--stock", "bad.txt", "--language", "en"])
        self.assertEqual(bad.status, 1)
        self.assertIn(b"stock file bad.txt, line 1: expected three numbers", bad.stderr)
        bad = harness.run(folder, ["--stock", "bad.txt", "--encoding", "utf-8"], processes=3)
        self.assertEqual(bad.status, 1)
        self.assertEqual(bad.stderr.decode().count('板材库存文件"bad.txt"第1行: 应为三个数'), 1,
                         bad.stderr)


if __name__ == "__main__":
    harness.main()
