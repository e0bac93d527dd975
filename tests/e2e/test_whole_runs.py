"""Whole runs of small jobs of our own, on several process counts."""

import os
import shutil
import subprocess
import unittest
import xml.dom.minidom

import harness

SQUARE_JOB = """SheetLength: 20
SheetWidth: 10
SheetThickness 10
Part
Name
Square
PartNumOfSameType
1
OutLoop
0,0
4,0
4,4
0,4
EndOutLoop
EndPart
"""

EMPTY_JOB = "SheetLength: 20\nSheetWidth: 10\nSheetThickness 10\n"


def entities_of(drawing):
    """The entities of a DXF ENTITIES section as dicts of group code to value (last one wins)."""
    lines = drawing.split("\n")
    pairs = [(lines[i].strip(), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    entities = []
    for code, value in pairs:
        if code == "0":
            entities.append({"kind": value})
        elif entities:
            entities[-1][code] = value
    return [e for e in entities if e["kind"] in ("LINE", "TEXT")]


class ExampleRuns(harness.ScratchTest):
    def example(self, name):
        folder = self.subfolder(name)
        shutil.copy(os.path.join(harness.args().source, "examples", "SHAPES0.txt"), folder)
        return folder

    def test_same_log_and_drawing_on_any_process_count(self):
        runs = {}
        for processes in (1, 3, 4, 12):
            folder = self.example(f"p{processes}")
            result = harness.run(folder, ["--encoding", "gbk"], processes=processes)
            self.assertEqual(result.status, 0, result.stderr)
            runs[processes] = result
        first = runs[1]
        log = harness.without_time(first.file("Log.txt"))
        # 50 iterations of a header, the current line and 10 neighbour lines, then 4 closing lines
        self.assertEqual(len(log), 50 * 12 + 4 - 1 + 1)  # the time line left out, a last empty piece
        self.assertEqual(log[0], "第1次迭代:".encode("gbk"))
        for processes, result in runs.items():
            self.assertEqual(harness.without_time(result.file("Log.txt")), log, processes)
            self.assertEqual(result.file("Layout.dxf"), first.file("Layout.dxf"), processes)
            # the console carries the same lines as the log
            self.assertEqual(harness.without_time(result.stdout), log, processes)

    def test_second_run_appends_to_the_log_and_replaces_the_drawing(self):
        folder = self.example("twice")
        harness.run(folder, ["--iterations", "2"])
        first = harness.without_time(open(os.path.join(folder, "Log.txt"), "rb").read())
        log = harness.without_time(harness.run(folder, []).file("Log.txt"))
        self.assertEqual(log[: len(first) - 1], first[:-1])
        # 2 iterations (2 x 12 lines + 3 closing lines without the time line), then 50 iterations
        self.assertEqual(len(log), (2 * 12 + 3) + (50 * 12 + 3) + 1)
        result = harness.run(folder, ["--iterations", "1"])
        self.assertEqual(result.status, 0)
        drawing = result.file("Layout.dxf")
        self.assertTrue(drawing.startswith(b"  0\nSECTION\n"))
        self.assertTrue(drawing.endswith(b"ENDSEC\n  0\nEOF\n"))

    def test_drawing_opens_in_a_dxf_reader_and_the_picture_is_xml(self):
        import ezdxf

        folder = self.example("dxf")
        result = harness.run(folder, ["--svg", "Layout.svg", "--iterations", "3"], processes=2)
        self.assertEqual(result.status, 0, result.stderr)
        doc = ezdxf.readfile(os.path.join(folder, "Layout.dxf"))
        lines = doc.modelspace().query("LINE")
        texts = doc.modelspace().query("TEXT")
        # the sheet's 4 edges; 3 flanges of 4 + 4 edges, 4 brackets of 6, 4 gussets of 3,
        # 3 strips of 4 and 4 tabs of 4; one name per part
        self.assertEqual(len(lines), 4 + 3 * 8 + 4 * 6 + 4 * 3 + 3 * 4 + 4 * 4)
        self.assertEqual(len(texts), 18)
        sheet = [(tuple(e.dxf.start)[:2], tuple(e.dxf.end)[:2]) for e in list(lines)[:4]]
        self.assertEqual(sheet, [((0, 0), (60, 0)), ((60, 0), (60, 30)), ((60, 30), (0, 30)),
                                 ((0, 30), (0, 0))])
        self.assertEqual(sorted({t.dxf.text for t in texts}),
                         ["Flange", "Gusset", "LBracket", "Strip", "Tab"])
        picture = xml.dom.minidom.parse(os.path.join(folder, "Layout.svg"))
        self.assertEqual(len(picture.getElementsByTagName("path")), 18)
        if shutil.which("xmllint"):
            subprocess.run(["xmllint", "--noout", os.path.join(folder, "Layout.svg")], check=True)


class SmallJobs(harness.ScratchTest):
    def test_job_without_parts_draws_only_the_sheet(self):
        folder = self.subfolder("empty")
        self.write(folder, "SHAPES0.txt", EMPTY_JOB)
        result = harness.run(folder, ["--encoding", "utf-8"], processes=3)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(len(result.file("Layout.dxf").split(b"\n")) - 1, 72)
        log = result.file("Log.txt").decode("utf-8").splitlines()
        self.assertEqual(log[:3], ["第1次迭代:", "  当前排样长度=0,排样效率=0",
                                   "  所有不同的排样序列均已计算,搜索提前结束。"])
        self.assertEqual(log[-1], "  最优排样长度=0,最优排样效率=0%")

    def test_one_square_part(self):
        folder = self.subfolder("square")
        self.write(folder, "SHAPES0.txt", SQUARE_JOB)
        result = harness.run(folder, ["--encoding", "utf-8"], processes=2)
        self.assertEqual(result.status, 0, result.stderr)
        drawing = result.file("Layout.dxf").decode()
        # the sheet's 72 lines and 80 for the square: 4 LINE entities and 1 TEXT
        self.assertEqual(len(drawing.split("\n")) - 1, 72 + 80)
        # the square lies in the sheet's corner, its name at its centre
        self.assertIn("LINE\n  8\n0\n 10\n0\n 20\n0\n 30\n0.0\n 11\n4\n 21\n0\n", drawing)
        self.assertIn("TEXT\n  8\n1\n 10\n2\n 20\n2\n 30\n0\n 40\n0.4\n  1\nSquare\n 50\n0\n",
                      drawing)
        log = result.file("Log.txt").decode("utf-8").splitlines()
        self.assertEqual(log[1], "  当前排样长度=4,排样效率=0.4")
        self.assertEqual(log[-1], "  最优排样长度=4,最优排样效率=40%")

    def test_holes_are_drawn_in_the_order_of_the_file(self):
        # One plate with three holes listed right, left, middle: neither sorted by position nor
        # reversed. The plate fills the sheet's height and lands in its corner untouched, so the
        # drawing gives its loops exactly as the file does: the outline, then each hole in file
        # order, each loop from its first vertex, then the name.
        holes = [((7, 2), (8, 2), (8, 3), (7, 3)),
                 ((1, 6), (3, 6), (3, 8), (1, 8)),
                 ((4, 4), (6, 4), (5, 5))]
        loops = "".join("InnerLoop\n" + "".join(f"{x},{y}\n" for x, y in hole) +
                        "EndInnerLoop\n" for hole in holes)
        job = ("SheetLength: 30\nSheetWidth: 10\nSheetThickness 10\n"
               "Part\nName\nPlate\nPartNumOfSameType\n2\n"
               "OutLoop\n0,0\n10,0\n10,10\n0,10\nEndOutLoop\n" + loops + "EndPart\n")
        folder = self.subfolder("holes")
        self.write(folder, "SHAPES0.txt", job)
        result = harness.run(folder, ["--encoding", "utf-8", "--iterations", "1"], processes=2)
        self.assertEqual(result.status, 0, result.stderr)
        entities = entities_of(result.file("Layout.dxf").decode())
        starts = [(e["10"], e["20"]) for e in entities if e["kind"] == "LINE"]
        # the sheet's four lines, then two plates of 4 + 4 + 4 + 3 lines each
        self.assertEqual(len(starts), 4 + 2 * 15)
        outline = ((0, 0), (10, 0), (10, 10), (0, 10))
        for copy, shift in enumerate((0, 10)):
            expected = [(x + shift, y) for loop in (outline, *holes) for x, y in loop]
            first = 4 + copy * 15
            self.assertEqual([(float(x), float(y)) for x, y in starts[first:first + 15]],
                             [(float(x), float(y)) for x, y in expected], copy)
        texts = [e for e in entities if e["kind"] == "TEXT"]
        self.assertEqual([t["1"] for t in texts], ["Plate", "Plate"])

    def test_locale_chooses_the_report_encoding(self):
        folder = self.subfolder("locale")
        self.write(folder, "SHAPES0.txt", SQUARE_JOB)
        utf8 = harness.run(folder, ["--iterations", "1"], env={"LC_ALL": "zh_CN.UTF-8"})
        gbk = harness.run(folder, ["--iterations", "1"], env={"LC_ALL": "zh_CN.GBK"})
        self.assertEqual(utf8.stdout.splitlines()[0], "第1次迭代:".encode("utf-8"))
        self.assertEqual(gbk.stdout.splitlines()[0], "第1次迭代:".encode("gbk"))


if __name__ == "__main__":
    harness.main()
