"""The layout picture of whole runs, read with an XML parser and shapely, and rendered by
rsvg-convert: each part's filled region is the material the drawing has (holes open), the names
lie on their parts, the caption tells the report's best length and efficiency, the frame is the
sheet."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.dom.minidom
import zlib

import harness

from shapely.geometry import Point, Polygon
from shapely.ops import unary_union

BEST_LINE = re.compile("  最优排样长度=(.*),最优排样效率=(.*)%".encode("gbk"))
TRANSFORM = re.compile(r"translate\(([^,]+),([^)]+)\) scale\(1,-1\)")
COMMAND = re.compile(r"([MLZ])(?:([-0-9.e+]+),([-0-9.e+]+))?")

# Three flanges with a square hole each, a tab for every hole and more: the flanges' holes hold
# parts, and the sheet is 60 x 30.
EXAMPLE = "examples/SHAPES0.txt"


def number(element, name):
    return float(element.getAttribute(name))


def loops_of(path):
    """The loops of a path in picture coordinates."""
    m = TRANSFORM.fullmatch(path.getAttribute("transform"))
    a, b = float(m.group(1)), float(m.group(2))
    loops = []
    for command, x, y in COMMAND.findall(path.getAttribute("d")):
        if command == "M":
            loops.append([])
        if command != "Z":
            loops[-1].append((a + float(x), b - float(y)))
    return loops


def filled_region(path):
    """What the path fills under the even-odd rule: the symmetric difference of its loops."""
    assert path.getAttribute("fill-rule") == "evenodd"
    region = Polygon()
    for loop in loops_of(path):
        region = region.symmetric_difference(Polygon(loop))
    return region


def drawing_parts(dxf_path):
    """The parts of the layout drawing as (name, material) in drawing coordinates: the loops of
    LINEs before each TEXT, the first one the outline, the others holes."""
    import ezdxf

    entities = list(ezdxf.readfile(dxf_path).modelspace())
    parts = []
    lines = []
    for e in entities[4:]:  # after the sheet's four edges
        if e.dxftype() == "LINE":
            lines.append((tuple(e.dxf.start)[:2], tuple(e.dxf.end)[:2]))
            continue
        loops, loop = [], []
        for start, end in lines:
            loop.append(start)
            if end == loop[0]:
                loops.append(loop)
                loop = []
        material = Polygon(loops[0])
        for hole in loops[1:]:
            material = material.difference(Polygon(hole))
        parts.append((e.dxf.text, material))
        lines = []
    return parts


def read_png(path):
    """Width, height and rows of RGBA bytes of an 8-bit RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def text_box(text):
    """A box that holds a centred label: glyphs at most a font size wide and high."""
    from shapely.geometry import box
    x, y, size = number(text, "x"), number(text, "y"), number(text, "font-size")
    half = len(text.firstChild.data) * size / 2
    return box(x - half, y - size, x + half, y + size)


class PictureRuns(harness.ScratchTest):
    def run_example(self, name, options, processes=2):
        folder = self.subfolder(name)
        shutil.copy(os.path.join(harness.args().source, EXAMPLE), folder)
        result = harness.run(folder, ["--svg", "Layout.svg", *options], processes=processes)
        self.assertEqual(result.status, 0, result.stderr)
        picture = xml.dom.minidom.parse(os.path.join(folder, "Layout.svg"))
        return folder, result, picture

    def frame_of(self, picture):
        frames = [r for r in picture.getElementsByTagName("rect")
                  if r.getAttribute("class") == "frame"]
        self.assertEqual(len(frames), 1)
        return frames[0]

    def test_parts_fill_the_drawings_material_and_names_lie_on_them(self):
        folder, result, picture = self.run_example("example", ["--iterations", "3"])
        frame = self.frame_of(picture)
        self.assertEqual((number(frame, "width"), number(frame, "height")), (60, 30))
        x0, bottom = number(frame, "x"), number(frame, "y") + number(frame, "height")

        def to_picture(geometry):
            from shapely.affinity import affine_transform
            return affine_transform(geometry, [1, 0, 0, -1, x0, bottom])

        drawn = drawing_parts(os.path.join(folder, "Layout.dxf"))
        paths = picture.getElementsByTagName("path")
        self.assertEqual(len(paths), len(drawn))
        regions = []
        for path, (name, material) in zip(paths, drawn):
            self.assertEqual(path.getElementsByTagName("title")[0].firstChild.data, name)
            region = filled_region(path)
            expected = to_picture(material)
            self.assertLess(region.symmetric_difference(expected).area, 1e-9 * expected.area, name)
            regions.append((name, region))
        # the holes hold parts, and they are open in the picture
        self.assertTrue(any(len(m.interiors) for _, m in drawn))

        labels = [t for t in picture.getElementsByTagName("text")
                  if t.getAttribute("class") == "label"]
        self.assertEqual(len(labels), len(drawn))
        for label, (name, region) in zip(labels, regions):
            self.assertEqual(label.firstChild.data, name)
            at = Point(number(label, "x"), number(label, "y"))
            self.assertTrue(region.contains(at), name)
            others = [r for n, r in regions if r is not region]
            self.assertFalse(any(r.contains(at) for r in others), name)

        # the caption tells what the report's closing line tells
        log = result.file("Log.txt").split(b"\n")
        best = [BEST_LINE.match(line) for line in log if BEST_LINE.match(line)][-1]
        caption = [t.firstChild.data for t in picture.getElementsByTagName("text")
                   if t.getAttribute("class") == "caption"]
        self.assertEqual(len(caption), 1)
        m = re.fullmatch(r"sheet 1 \(60 x 30\): length (\S+), efficiency (\S+)%, 18 of 18 parts",
                         caption[0])
        self.assertIsNotNone(m, caption[0])
        self.assertAlmostEqual(float(m.group(1)), float(best.group(1)), delta=1e-4)
        self.assertAlmostEqual(float(m.group(2)), float(best.group(2)), delta=1e-4)
        ends = [t.firstChild.data for t in picture.getElementsByTagName("text")
                if t.getAttribute("class") == "scale-label"]
        self.assertEqual(ends, ["0", "10"])

    def test_several_sheets_a_panel_each_with_the_results_parts(self):
        folder = self.subfolder("sheets")
        with open(os.path.join(harness.args().source, EXAMPLE), "rb") as f:
            text = f.read()
        # the example on sheets 25 long: it takes two of them
        self.write(folder, "SHAPES0.txt", text.replace(b"SheetLength: 60", b"SheetLength: 25"))
        result = harness.run(folder, ["--svg", "Layout.svg", "--json", "Layout.json",
                                      "--sheets", "auto", "--iterations", "2"], processes=2)
        self.assertEqual(result.status, 0, result.stderr)
        import json
        with open(os.path.join(folder, "Layout.json")) as f:
            data = json.load(f)
        self.assertGreater(len(data["sheets"]), 1)
        picture = xml.dom.minidom.parse(os.path.join(folder, "Layout.svg"))
        panels = [g for g in picture.getElementsByTagName("g") if g.getAttribute("class") == "sheet"]
        self.assertEqual(len(panels), len(data["sheets"]))
        for panel, sheet in zip(panels, data["sheets"]):
            self.assertEqual(panel.getAttribute("id"), f"sheet-{sheet['index']}")
            frames = [r for r in panel.getElementsByTagName("rect")
                      if r.getAttribute("class") == "frame"]
            self.assertEqual(len(frames), 1)
            frame = frames[0]
            self.assertEqual((number(frame, "width"), number(frame, "height")),
                             (sheet["sheet_length"], sheet["width"]))
            x0, bottom = number(frame, "x"), number(frame, "y") + number(frame, "height")
            paths = panel.getElementsByTagName("path")
            self.assertEqual(len(paths), len(sheet["parts"]))
            for path, part in zip(paths, sheet["parts"]):
                self.assertEqual(path.getElementsByTagName("title")[0].firstChild.data,
                                 part["name"])
                material = Polygon([(x0 + x, bottom - y) for x, y in part["outline"]],
                                   [[(x0 + x, bottom - y) for x, y in hole]
                                    for hole in part["holes"]])
                # the picture's numbers have six digits, the result's all of them
                self.assertLess(filled_region(path).symmetric_difference(material).area,
                                1e-4 * material.length, part["name"])
            caption = [t.firstChild.data for t in panel.getElementsByTagName("text")
                       if t.getAttribute("class") == "caption"][0]
            self.assertTrue(caption.startswith(f"sheet {sheet['index']} "), caption)
            self.assertIn(f", {len(sheet['parts'])} part", caption)

    @unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert (librsvg2-bin) missing")
    def test_rendered_holes_show_the_sheet(self):
        folder, _, picture = self.run_example("rendered", ["--iterations", "2"], processes=1)
        svg = picture.documentElement
        vx, vy, vw, vh = (float(v) for v in svg.getAttribute("viewBox").split())
        png = os.path.join(folder, "Layout.png")
        subprocess.run(["rsvg-convert", "-w", "1000", "-o", png,
                        os.path.join(folder, "Layout.svg")], check=True)
        width, height, rows = read_png(png)
        self.assertEqual(width, 1000)
        scale = width / vw

        def pixel(point):
            x = int((point.x - vx) * scale)
            y = int((point.y - vy) * scale)
            return tuple(rows[y][4 * x:4 * x + 3])

        frame_colour = (0xF4, 0xF4, 0xF0)
        paths = picture.getElementsByTagName("path")
        regions = [filled_region(p) for p in paths]
        everything = unary_union(regions)
        texts = unary_union([text_box(t) for t in picture.getElementsByTagName("text")
                             if t.getAttribute("class") == "label"])
        holes_seen = 0
        for region in regions:
            for polygon in getattr(region, "geoms", [region]):
                for hole in polygon.interiors:
                    # a spot of the hole that no part covers, away from edges and names
                    free = Polygon(hole).difference(everything).difference(texts).buffer(-0.3)
                    if free.is_empty:
                        continue
                    holes_seen += 1
                    self.assertEqual(pixel(free.representative_point()), frame_colour)
            material = region.difference(texts).buffer(-0.3)
            if not material.is_empty:
                self.assertNotEqual(pixel(material.representative_point()), frame_colour)
        self.assertGreater(holes_seen, 0)


if __name__ == "__main__":
    harness.main()
