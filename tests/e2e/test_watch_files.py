"""The files a program that runs sheetnest watches (--progress-file, --snapshot), the second
drawing (--polyline-layout) and the read-only listing of parts (--list-parts): none of them
changes the log or the drawing of a run, the progress lines tell the figures the log does, the
snapshot is a layout that passes the independent check, and the listing gives each drawing's
parts or the reader's message."""

import json
import os
import re
import subprocess
import sys
import unittest

import harness

JOB = ("SheetLength: 40\nSheetWidth: 12\nSheetThickness 10\n"
       "\nPart\nName\nPlate\nPartNumOfSameType\n3\nOutLoop\n0,0\n8,0\n8,5\n0,5\nEndOutLoop\n"
       "InnerLoop\n2,1\n6,1\n6,4\n2,4\nEndInnerLoop\nEndPart\n"
       "\nPart\nName\nWedge\nPartNumOfSameType\n4\nOutLoop\n0,0\n6,0\n0,4\nEndOutLoop\nEndPart\n")
# 3 plates of 40 - 12 and 4 wedges of 12.
JOB_AREA = 3 * 28 + 4 * 12

BEST = re.compile(rb"  \xd7\xee\xd3\xc5\xc5\xc5\xd1\xf9\xb3\xa4\xb6\xc8=([0-9.e+-]+)")
OPEN_DRAWING = (b"0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n"
                b"0\nENDSEC\n0\nEOF\n")


def timeless(text):
    """Report lines without their times (the computing-time line, the seconds of each line)."""
    return [re.sub(rb"[0-9.]+ \xc3\xeb", b"T", line) for line in harness.without_time(text)]


def check_layout(path, *options):
    tool = os.path.join(harness.shared_dir(), "tools", "layout_check.py")
    completed = subprocess.run([sys.executable, tool, *options, path], capture_output=True,
                               text=True)
    return completed.returncode == 0, completed.stdout + completed.stderr


class WatchFiles(harness.ScratchTest):
    def run_job(self, name, *options, processes=2):
        folder = self.subfolder(name)
        self.write(folder, "SHAPES0.txt", JOB)
        return harness.run(folder, list(options), processes=processes)

    def test_the_watched_files_change_nothing_of_the_run(self):
        for search in (["--search", "strip", "--moves", "3000", "--rotations", "2"],
                       ["--iterations", "4"]):
            with self.subTest(search=search[:2]):
                plain = self.run_job("plain" + search[1], *search)
                watched = self.run_job(
                    "watched" + search[1], *search, "--progress-file", "progress.jsonl",
                    "--snapshot", "snapshot.json", "--polyline-layout", "copy.dxf")
                self.assertEqual(plain.status, 0, plain.stdout + plain.stderr)
                self.assertEqual(watched.status, 0, watched.stdout + watched.stderr)
                self.assertEqual(plain.file("Layout.dxf"), watched.file("Layout.dxf"))
                self.assertEqual(timeless(plain.file("Log.txt")),
                                 timeless(watched.file("Log.txt")))
                self.assertEqual(timeless(plain.stdout), timeless(watched.stdout))
                self.assertEqual(plain.stderr, watched.stderr)
                self.assertEqual(sorted(os.listdir(watched.folder)),
                                 ["Layout.dxf", "Log.txt", "SHAPES0.txt", "copy.dxf",
                                  "progress.jsonl", "snapshot.json"])

    def test_progress_lines_and_the_snapshot(self):
        if not harness.shared_dir():
            self.skipTest("no ../shared tools")
        for search in (["--search", "strip", "--time", "1.5", "--rotations", "2"],
                       ["--iterations", "6"]):
            with self.subTest(search=search[:2]):
                run = self.run_job("run" + search[1], *search, "--json", "result.json",
                                   "--progress-file", "progress.jsonl", "--snapshot",
                                   "snapshot.json")
                self.assertEqual(run.status, 0, run.stdout + run.stderr)
                text = run.file("progress.jsonl").decode()
                self.assertTrue(text.endswith("\n"))
                lines = [json.loads(line) for line in text.splitlines()]
                self.assertGreaterEqual(len(lines), 2)
                self.assertEqual([l["finished"] for l in lines], [False] * (len(lines) - 1) + [True])
                elapsed = [l["elapsed"] for l in lines]
                self.assertEqual(elapsed, sorted(elapsed))
                lengths = [l["length"] for l in lines]
                self.assertTrue(all(a >= b - 1e-9 for a, b in zip(lengths, lengths[1:])), lengths)
                layouts = [l["layouts"] for l in lines]
                self.assertEqual(layouts, sorted(layouts))
                self.assertGreaterEqual(layouts[-1], 1)
                result = json.loads(run.file("result.json"))
                last = lines[-1]
                self.assertEqual(last["length"], result["length"])
                self.assertEqual(last["efficiency"], result["efficiency"])
                self.assertEqual(last["sheets"], 1)
                self.assertEqual(last["remaining"], 0)
                best = float(BEST.search(run.file("Log.txt")).group(1))
                self.assertAlmostEqual(last["length"], best, places=3)
                self.assertAlmostEqual(last["efficiency"], JOB_AREA / (12 * last["length"]))
                for line in lines[:-1]:
                    self.assertIsNotNone(line["remaining"])
                if search[1] == "strip":
                    self.assertLessEqual(lines[0]["remaining"], 1.5)
                else:
                    # Told after the first order and after each iteration (the search may end
                    # early, every order tried).
                    iterations = [l["iteration"] for l in lines]
                    self.assertEqual(iterations[0], 0)
                    self.assertEqual(iterations, sorted(iterations))
                    self.assertLessEqual(iterations[-1], 6)
                    self.assertEqual({l["iterations"] for l in lines}, {6})
                # The snapshot is the last layout shown, which is the one written.
                snapshot = json.loads(run.file("snapshot.json"))
                del snapshot["search"]["seconds"], result["search"]["seconds"]
                self.assertEqual(snapshot, result)
                passed, output = check_layout(os.path.join(run.folder, "snapshot.json"),
                                              "--all-placed")
                self.assertTrue(passed, output)

    def test_the_polyline_copy_is_the_polyline_drawing(self):
        options = ["--search", "strip", "--moves", "2000", "--rotations", "2"]
        copy = self.run_job("copy", *options, "--polyline-layout", "copy.dxf", processes=1)
        only = self.run_job("only", *options, "--layout-format", "polylines", processes=1)
        self.assertEqual(copy.status, 0, copy.stdout)
        self.assertEqual(copy.file("copy.dxf"), only.file("Layout.dxf"))
        self.assertNotEqual(copy.file("copy.dxf"), copy.file("Layout.dxf"))


class ListParts(harness.ScratchTest):
    def test_each_drawing_is_listed_with_its_parts_or_its_message(self):
        if not harness.shared_dir():
            self.skipTest("no ../shared instances")
        from shapely.geometry import Polygon

        folder = self.subfolder("list")
        plate = os.path.join(harness.shared_dir(), "instances", "dxf", "handmade",
                             "rounded_plate.dxf")
        self.write(folder, "open.dxf", OPEN_DRAWING)
        self.write(folder, "parts.lst", "SheetLength: 100\nSheetWidth: 50\nSheetThickness 10\n"
                   f"{plate}\t3\nopen.dxf\nmissing.dxf\t2\n#FileEnd\n")
        run = harness.run(folder, ["--list-parts", "parts.json", "--list", "parts.lst",
                                   "--encoding", "utf-8"], processes=1)
        self.assertEqual(run.status, 0, run.stdout + run.stderr)
        self.assertEqual(sorted(os.listdir(folder)), ["open.dxf", "parts.json", "parts.lst"])
        listing = json.loads(run.file("parts.json"))
        self.assertIsNone(listing["error"])
        self.assertEqual(listing["sheet"], {"length": 100, "width": 50})
        good, bad, missing = listing["drawings"]
        self.assertEqual((good["file"], good["count"], good["error"]), (plate, 3, None))
        self.assertEqual(len(good["parts"]), 1)
        part = good["parts"][0]
        self.assertEqual(part["name"], "RoundedPlate")
        shape = Polygon(part["outline"], part["holes"])
        self.assertTrue(shape.is_valid)
        self.assertAlmostEqual(part["area"], shape.area, places=6)
        # 40 x 20 with corners rounded by 5 and a hole of radius about 5, cut into chords.
        self.assertLess(abs(shape.area - (800 - (4 - 3.14159) * 25 - 3.14159 * 25)), 12)
        for entry, name in ((bad, "open.dxf"), (missing, "missing.dxf")):
            self.assertEqual(entry["parts"], [])
            self.assertIn(name, entry["error"])
        self.assertEqual(missing["count"], 2)
        # each entry names its line in the list, after the three header lines
        self.assertEqual([d["line"] for d in listing["drawings"]], [4, 5, 6])

    def test_a_part_file_and_a_list_that_cannot_be_read(self):
        folder = self.subfolder("file")
        self.write(folder, "SHAPES0.txt", JOB)
        run = harness.run(folder, ["--list-parts", "parts.json", "--encoding", "utf-8"],
                          processes=1)
        self.assertEqual(run.status, 0, run.stdout + run.stderr)
        listing = json.loads(run.file("parts.json"))
        self.assertEqual(listing["sheet"], {"length": 40, "width": 12})
        self.assertEqual([(d["count"], [p["name"] for p in d["parts"]], d["error"])
                          for d in listing["drawings"]],
                         [(3, ["Plate"], None), (4, ["Wedge"], None)])
        self.assertEqual([p["area"] for d in listing["drawings"] for p in d["parts"]], [28, 12])
        self.assertEqual([d["line"] for d in listing["drawings"]], [5, 24])  # the "Part" lines
        run = harness.run(folder, ["--list-parts", "none.json", "--list", "nowhere.lst",
                                   "--encoding", "utf-8"], processes=1)
        self.assertEqual(run.status, 0, run.stdout + run.stderr)
        listing = json.loads(run.file("none.json"))
        self.assertEqual(listing["drawings"], [])
        self.assertIsNone(listing["sheet"])
        self.assertTrue(listing["error"])


if __name__ == "__main__":
    harness.main()
