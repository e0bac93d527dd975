"""Bad input, run through the whole program: each row of the table in docs/robustness.md.

Every case names its input files, its options, the exit status it must end with and a piece of
the message it must print (on standard error for warnings, on standard output for console lines).
A case that succeeds must also leave a complete layout drawing with the parts it expects.
"""

import concurrent.futures
import os
import random
import resource
import subprocess
import unittest

import harness

HEADER = "SheetLength: 60\nSheetWidth: 30\nSheetThickness 10\n"


def block(name="Sq", count=1, outer=("0,0", "4,0", "4,4", "0,4")):
    lines = ["Part", "Name", name, "PartNumOfSameType", str(count), "OutLoop", *outer,
             "EndOutLoop", "EndPart"]
    return "\n".join(lines) + "\n"


def garbage(size, seed):
    return bytes(random.Random(seed).randrange(256) for _ in range(size))


def drawing_of(*entities):
    return "  0\nSECTION\n  2\nENTITIES\n  0\n" + "".join(entities) + "ENDSEC\n  0\nEOF\n"


def line(x1, y1, x2, y2):
    return f"LINE\n  8\n0\n 10\n{x1}\n 20\n{y1}\n 11\n{x2}\n 21\n{y2}\n  0\n"


def circle(x, y, r):
    return f"CIRCLE\n  8\n0\n 10\n{x}\n 20\n{y}\n 40\n{r}\n  0\n"


def rectangle(w, h):
    return [line(0, 0, w, 0), line(w, 0, w, h), line(w, h, 0, h), line(0, h, 0, 0)]


def lwpolyline(points, closed=False):
    text = f"LWPOLYLINE\n  8\n0\n 90\n{len(points)}\n 70\n{1 if closed else 0}\n"
    text += "".join(f" 10\n{x}\n 20\n{y}\n" for x, y in points)
    return text + "  0\n"


def insert(name, x=0, y=0):
    return f"INSERT\n  8\n0\n  2\n{name}\n 10\n{x}\n 20\n{y}\n  0\n"


def blocks_of(*blocks):
    """A BLOCKS section of (name, entities) pairs, to stand before the drawing's entities."""
    text = "  0\nSECTION\n  2\nBLOCKS\n"
    for name, entities in blocks:
        text += f"  0\nBLOCK\n  2\n{name}\n 10\n0\n 20\n0\n  0\n" + entities + "ENDBLK\n"
    return text + "  0\nENDSEC\n"


class Case:
    def __init__(self, name, files, options=(), status=0, message="", stream="stderr", parts=None,
                 length=None, left_off=0, english=""):
        self.name = name
        self.files = files            # file name -> text or bytes, in the run's folder
        self.options = list(options)  # besides --encoding utf-8
        self.status = status
        self.message = message        # a piece of the message, UTF-8
        self.stream = stream          # where the message is printed
        self.parts = parts            # for a completed run: the parts the drawing shows
        self.length = length          # for a completed run: the best layout length reported
        self.left_off = left_off      # for a completed run: the parts it left off (status 2)
        self.english = english        # the message under --language en (ENGLISH below)


def part_file(text):
    return {"SHAPES0.txt": text}


def part_list(drawings, files=None):
    """A part list file naming `drawings`, with the drawing files `files`."""
    out = {"parts.lst": HEADER + "".join(d + "\n" for d in drawings) + "#FileEnd\n"}
    out.update(files or {})
    return out


LONG_NAME = "N" * 5000
CASES = [
    # --- the part file
    Case("missing file", {}, status=1, message="零件数据文件读取失败!"),
    Case("empty file", part_file(""), status=1,
         message='零件数据文件"SHAPES0.txt"是空文件: 没有板材尺寸, 也没有零件!'),
    Case("a folder as the part file", {"folder/inside": ""}, ["--input", "folder"], status=1,
         message="零件数据文件读取失败!"),
    Case("header only", part_file(HEADER), parts=0, length="0",
         message='零件数据文件"SHAPES0.txt"中没有零件(没有Part段)'),
    Case("truncated block", part_file(HEADER + block()[: -len("EndPart\n")]), status=1,
         message='零件数据文件"SHAPES0.txt"意外结束: 第4行的Part段缺少EndPart!'),
    Case("truncated outer loop", part_file(HEADER + "Part\nName\nA\nOutLoop\n0,0\n1,0\n"),
         status=1, message="第7行的OutLoop段缺少EndOutLoop!"),
    Case("truncated hole", part_file(HEADER + block()[: -len("EndPart\n")] + "InnerLoop\n1,1\n"),
         status=1, message="InnerLoop段缺少EndInnerLoop!"),
    Case("loop without vertices", part_file(HEADER + "Part\nOutLoop\nEndOutLoop\nEndPart\n"),
         status=1, message='零件数据文件"SHAPES0.txt"第6行: OutLoop段没有顶点!'),
    Case("block without outer loop", part_file(HEADER + "Part\nName\nBare\nEndPart\n"), status=1,
         message='第4行开始的零件"Bare"没有OutLoop段!'),
    Case("copy count above the limit", part_file(HEADER + block(count=1000001)), status=1,
         message="第8行: 零件数目超过1000000!"),
    Case("coordinates whose area and centroid overflow",
         part_file(HEADER + block("Huge", outer=("0,0", "1e150,0", "1e150,1e150"))), status=1,
         message='第4行开始的零件"Huge"坐标过大, 面积或形心超出范围!'),
    # loops that bound no material of their own: the layout would cut where other parts lie
    Case("a hole around the outline",
         part_file(HEADER + block("Ring")[: -len("EndPart\n")] +
                   "InnerLoop\n-1,-1\n5,-1\n5,5\n-1,5\nEndInnerLoop\nEndPart\n"), status=1,
         message='零件数据文件"SHAPES0.txt"第15行开始的内孔不在外轮廓内(在(-1, -1)附近)!'),
    Case("a hole across the outline",
         part_file(HEADER + block("Ring")[: -len("EndPart\n")] +
                   "InnerLoop\n1,1\n6,1\n6,3\n1,3\nEndInnerLoop\nEndPart\n"), status=1,
         message='零件数据文件"SHAPES0.txt"第15行开始的内孔与外轮廓相交(在(4, 1)附近)!'),
    Case("an outline that crosses itself",
         part_file(HEADER + block("Bow", outer=("0,0", "4,4", "4,0", "0,4"))), status=1,
         message='第4行开始的零件"Bow"的外轮廓自相交(在(2, 2)附近)!'),
    Case("a number too large for a double",
         part_file(HEADER + block(outer=("0,0", "1e400,0", "4,4"))), status=1,
         message="第11行: 数值超出范围!"),
    # read as the vertex (0, 0), such lines changed the part without a word
    Case("a vertex line that is not two numbers",
         part_file(HEADER + block(outer=("nan,0", "4,0", "4,4", "0,4"))), status=1,
         message='零件数据文件"SHAPES0.txt"第10行: 顶点行"nan,0"不是两个数x,y!'),
    # the keyword lines of the next block were read as vertices of this one
    Case("a block keyword inside a loop",
         part_file(HEADER + "Part\nName\nA\nOutLoop\n0,0\n4,0\n4,4\n" + block("B")), status=1,
         message='零件数据文件"SHAPES0.txt"第11行: 第7行的OutLoop段缺少EndOutLoop, 其中出现了Part!'),
    Case("a second OutLoop in a block",
         part_file(HEADER + block()[: -len("EndPart\n")] +
                   "OutLoop\n10,0\n14,0\n14,4\nEndOutLoop\nEndPart\n"), status=1,
         message='零件数据文件"SHAPES0.txt"第15行: 第4行开始的零件已有OutLoop段(第9行)!'),
    Case("a copy count that is no whole number", part_file(HEADER + block(count="2.5")),
         status=1, message='零件数据文件"SHAPES0.txt"第8行: 零件数目"2.5"无效!'),
    Case("a loop of fewer than 3 vertices", part_file(HEADER + block(outer=("0,0", "4,4"))),
         status=1, message='零件数据文件"SHAPES0.txt"第12行: OutLoop段的顶点少于3个!'),
    Case("an outline without area",
         part_file(HEADER + block("Flat", outer=("0,0", "4,0", "8,0"))), status=1,
         message='零件数据文件"SHAPES0.txt"第4行开始的零件"Flat"的外轮廓顶点都在一条直线上, 没有面积!'),
    Case("nan as the sheet length", part_file(HEADER.replace("60", "nan") + block()), status=1,
         message="包围盒大小为零!"),
    Case("very long lines and names",
         part_file(HEADER + "x" * 100000 + "\n" + block(LONG_NAME, count=2)), parts=2,
         length="4"),
    Case("binary garbage", part_file(garbage(5000, 1)), status=1, message="包围盒大小为零!"),
    # the mark is skipped: the label widths are fixed, so 3 bytes more before the first line
    # moved the number away and the sheet was refused as of size 0
    Case("a UTF-8 byte order mark", part_file("\ufeff" + HEADER + block()), parts=1,
         length="4"),
    # as a Windows editor saves "Unicode": read as bytes, the header gave size 0
    Case("a part file in UTF-16", part_file(("\ufeff" + HEADER + block()).encode("utf-16-le")),
         status=1, message='零件数据文件"SHAPES0.txt"为UTF-16编码的文本, 请改存为GBK或UTF-8编码!'),
    Case("a part file in UTF-16 without its mark",
         part_file((HEADER + block()).encode("utf-16-be")), status=1,
         message='零件数据文件"SHAPES0.txt"为UTF-16编码的文本'),
    Case("a part file in UTF-32", part_file(("\ufeff" + HEADER + block()).encode("utf-32")),
         status=1, message='零件数据文件"SHAPES0.txt"为UTF-32编码的文本'),
    # a block without a count takes the one before it: 531 bytes asked for 8 million parts and
    # grew to gigabytes without a word
    Case("blocks that inherit a count of a million",
         part_file(HEADER + block("A", 1000000) +
                   "".join(f"Part\nName\nB{i}\nOutLoop\n0,0\n4,0\n4,4\n0,4\nEndOutLoop\nEndPart\n"
                           for i in range(7))),
         status=1, message='零件数据文件"SHAPES0.txt"第16行开始的零件"B0"使零件总数超过1000000!'),
    Case("copies of three blocks above the limit together",
         part_file(HEADER + block("A", 400000) + block("B", 400000) + block("C", 400000)),
         status=1, message='第28行开始的零件"C"使零件总数超过1000000!'),
    Case("vertices of all copies above the limit",
         part_file(HEADER + block("Gear", 1000000, ["0,0"] + [f"{i},{5 + i % 2}" for i in range(9)] + ["9,0"])),
         status=1, message='第4行开始的零件"Gear"使顶点总数超过10000000!'),
    # a lone CR is no line end: the file is one long line, read in pieces of 99 characters
    Case("CR-only line ends", part_file((HEADER + block()).replace("\n", "\r")), status=1,
         message="包围盒大小为零!"),
    Case("no line end after the last EndPart", part_file(HEADER + block()[:-1]), status=1,
         message="第4行的Part段缺少EndPart!"),
    Case("binary garbage between blocks",
         part_file(HEADER.encode() + garbage(3000, 2) + b"\n" + block().encode() +
                   garbage(3000, 3) + b"\n"), parts=1, length="4"),
    Case("zero sheet length", part_file(HEADER.replace("60", "0") + block()), status=1,
         message='零件数据文件"SHAPES0.txt"的板材尺寸为零(第1行长度0, 第2行宽度30): 包围盒大小为零!'),
    Case("zero sheet width", part_file(HEADER.replace("30", "0") + block()), status=1,
         message='零件数据文件"SHAPES0.txt"的板材尺寸为零(第1行长度60, 第2行宽度0): 包围盒大小为零!'),
    # a negative sheet size is only warned about; nothing fits on such a sheet
    Case("negative sheet length", part_file(HEADER.replace("60", "-60") + block()),
         status=2, message="板数据错误!", parts=1, length="0", left_off=1),
    Case("negative sheet width", part_file(HEADER.replace("30", "-30") + block()),
         status=2, message="板数据错误!", parts=1, length="0", left_off=1),
    Case("huge sheet", part_file(HEADER.replace("60", "1e300") + block()), status=1,
         message="排样网格点数过多, 请增大步长!"),
    # the strip search scores every pair: 200,000 parts take 1.3 TB a process, which no machine
    # has free; the system would kill a process without a word
    Case("a strip search larger than the memory",
         part_file(HEADER.replace("60", "2000") + block("Sq", 200000)),
         ["--search", "strip", "--time", "5"], status=1,
         message="GB内存(200000个零件, 本机"),
    # --- the part list and its drawings
    Case("missing list file", {}, ["--list", "parts.lst"], status=1,
         message="零件列表文件读取失败!"),
    Case("an empty list file", {"parts.lst": ""}, ["--list", "parts.lst"], status=1,
         message='零件列表文件"parts.lst"是空文件: 没有板材尺寸, 也没有零件图!'),
    Case("a list without drawings", part_list([]), ["--list", "parts.lst"], parts=0, length="0",
         message='零件列表文件"parts.lst"中没有零件图(表头之后没有图形文件行)'),
    Case("a list of a sheet of zero width", {"parts.lst": HEADER.replace("30", "0") + "a.dxf\n"},
         ["--list", "parts.lst"], status=1,
         message='零件列表文件"parts.lst"的板材尺寸为零(第1行长度60, 第2行宽度0): 包围盒大小为零!'),
    Case("a folder as a drawing", part_list(["folder"], {"folder/inside": ""}),
         ["--list", "parts.lst"], status=1, message='零件"folder"读取失败!', stream="stdout"),
    Case("a list naming a missing drawing", part_list(["nothere.dxf"]), ["--list", "parts.lst"],
         status=1, message='零件"nothere.dxf"读取失败!', stream="stdout"),
    Case("an empty line in the list", part_list([""]), ["--list", "parts.lst"], status=1,
         message='零件""读取失败!', stream="stdout"),
    Case("a drawing with an open contour",
         part_list(["open.dxf"], {"open.dxf": drawing_of(*rectangle(10, 5)[:3])}),
         ["--list", "parts.lst"], status=1, message="读取得到的零件顶点无法构成多边形面域!",
         stream="stdout"),
    Case("a drawing with 0 entities", part_list(["none.dxf"], {"none.dxf": drawing_of()}),
         ["--list", "parts.lst"], status=1, message='零件"none.dxf"没有面积大于零的轮廓!'),
    Case("an empty drawing file", part_list(["none.dxf"], {"none.dxf": ""}),
         ["--list", "parts.lst"], status=1, message='零件"none.dxf"没有面积大于零的轮廓!'),
    # a circle too small for 3 chords gives one chord of zero length: nothing is left
    Case("a drawing of a circle too small for 3 chords",
         part_list(["dot.dxf"], {"dot.dxf": drawing_of(circle(5, 5, 0.5))}),
         ["--list", "parts.lst"], status=1, message='零件"dot.dxf"没有面积大于零的轮廓!'),
    Case("a drawing of a huge circle",
         part_list(["disc.dxf"], {"disc.dxf": drawing_of(circle(0, 0, 1e300))}),
         ["--list", "parts.lst"], status=1, message='零件"disc.dxf"的圆弧和圆需要的弦超过',
         stream="stdout"),
    Case("a drawing with huge coordinates",
         part_list(["huge.dxf"], {"huge.dxf": drawing_of(*rectangle(1e200, 1e200))}),
         ["--list", "parts.lst"], status=1, message='零件"huge.dxf"的坐标过大',
         stream="stdout"),
    Case("a drawing whose holes together outweigh its outline",
         part_list(["holes.dxf"], {"holes.dxf": drawing_of(*rectangle(10, 10), circle(4.5, 5, 4.5),
                                                           circle(5.5, 5, 4.5))}),
         ["--list", "parts.lst"], status=1, message='零件"holes.dxf"的内孔面积之和大于外轮廓面积!',
         stream="stdout"),
    Case("a list in UTF-16", {"parts.lst": ("\ufeff" + HEADER + "a.dxf\n").encode("utf-16-le")},
         ["--list", "parts.lst"], status=1,
         message='零件列表文件"parts.lst"为UTF-16编码的文本, 请改存为GBK或UTF-8编码!'),
    Case("a list of more than a million drawings",
         {"parts.lst": HEADER + "plate.dxf\n" * 1000001}, ["--list", "parts.lst"], status=1,
         message='零件列表文件"parts.lst"第1000004行: 零件总数超过1000000!'),
    Case("a drawing in UTF-16",
         part_list(["wide.dxf"],
                   {"wide.dxf": ("\ufeff" + drawing_of(*rectangle(10, 5))).encode("utf-16-le")}),
         ["--list", "parts.lst"], status=1,
         message='零件"wide.dxf"为UTF-16编码的文本, 请改存为GBK或UTF-8编码!', stream="stdout"),
    Case("a drawing with a UTF-8 byte order mark",
         part_list(["marked.dxf"], {"marked.dxf": "\ufeff" + drawing_of(*rectangle(10, 5))}),
         ["--list", "parts.lst"], parts=1, length="10"),
    Case("binary garbage as a drawing",
         part_list(["junk.dxf"], {"junk.dxf": garbage(5000, 4)}), ["--list", "parts.lst"],
         status=1, message='零件"junk.dxf"第1行应为组码(整数)!'),
    Case("a drawing with an open polyline",
         part_list(["open.dxf"], {"open.dxf": drawing_of(lwpolyline([(0, 0), (10, 0), (10, 5)]))}),
         ["--list", "parts.lst"], status=1,
         message='零件"open.dxf"的轮廓没有闭合: 一端在(0, 0), 另一端在(10, 5)!', stream="stdout"),
    Case("a drawing whose outline crosses itself",
         part_list(["bow.dxf"], {"bow.dxf": drawing_of(
             lwpolyline([(0, 0), (10, 0), (0, 10), (12, 14)], closed=True))}),
         ["--list", "parts.lst"], status=1, message='零件"bow.dxf"的外轮廓自相交', stream="stdout"),
    Case("a block that inserts itself through another",
         part_list(["loop.dxf"], {"loop.dxf": blocks_of(("A", insert("B")), ("B", insert("A"))) +
                                  drawing_of(insert("A"))}),
         ["--list", "parts.lst"], status=1, message='插入了自身!', stream="stdout"),
    Case("a bad count of copies on a list line", part_list(["plate.dxf\tmany"], {
        "plate.dxf": drawing_of(*rectangle(10, 5))}), ["--list", "parts.lst"], status=1,
         message='零件列表文件"parts.lst"第4行: 零件数目无效!'),
    Case("a count of copies after a tab, and two parts in one drawing",
         part_list(["plates.dxf\t3"], {"plates.dxf": drawing_of(
             *rectangle(10, 5), lwpolyline([(20, 0), (24, 0), (24, 4), (20, 4)], closed=True))}),
         ["--list", "parts.lst"], parts=6, length="10"),
    Case("a good list: a plate with a hole, twice",
         part_list(["plate.dxf", "plate.dxf"],
                   {"plate.dxf": drawing_of(*rectangle(10, 5), circle(5, 2.5, 1.5))}),
         ["--list", "parts.lst"], parts=2, length="10"),
    # --- jobs that are odd but good
    # the large part is named once at load, left off (status 2) and drawn apart, above the sheet;
    # the length reported is the length the placed parts use
    Case("a part larger than the sheet",
         part_file(HEADER + block("Big", outer=("0,0", "100,0", "100,10", "0,10")) +
                   block(count=2)), status=2, parts=3, length="4", left_off=1,
         message="1个零件在任何方向上都大于板材, 不排入: Big x1"),
    # turned a quarter it would fit: it is tried, and placed
    Case("a part that fits only turned", part_file(
        HEADER + block("Tall", outer=("0,0", "10,0", "10,50", "0,50"))), ["--rotations", "4"],
         parts=1, length="50"),
    Case("all parts of one type", part_file(HEADER + block(count=5)), parts=5, length="4",
         message="所有不同的排样序列均已计算,搜索提前结束。", stream="stdout"),
    Case("a job of one part", part_file(HEADER + block()), parts=1, length="4",
         message="所有不同的排样序列均已计算,搜索提前结束。", stream="stdout"),
    Case("a step larger than the sheet", part_file(HEADER + block(count=2)), ["--step", "1000"],
         status=2, parts=2, length="4", left_off=1, message="1个零件未能排入板材: Sq x1"),
    Case("a step so small the grid is too large", part_file(HEADER + block()),
         ["--step", "0.0001"], status=1, message="排样网格点数过多, 请增大步长!"),
    # --- the output files
    Case("a folder where the drawing goes", {**part_file(HEADER + block()), "Layout.dxf/x": ""},
         status=1, message='Warning! 排样文件输出失败! "Layout.dxf": Is a directory\n'),
    Case("a picture into a missing folder", part_file(HEADER + block()),
         ["--svg", "missing/Layout.svg"], status=1,
         message='Warning! 排样图片输出失败! "missing/Layout.svg": No such file or directory\n'),
    Case("a log into a missing folder", part_file(HEADER + block()), ["--log", "missing/Log.txt"],
         status=1,
         message='report2 file open error! "missing/Log.txt": No such file or directory\n'),
    # --- the command line
    *[Case(f"{option} {value}", part_file(HEADER + block()), [option, value], status=1,
           message=f'sheetnest: 选项{option}的数值"{value}"无效',
           english=f'sheetnest: bad value "{value}" for {option}')
      for option, value in [("--rotations", "0"), ("--rotations", "-1"), ("--iterations", "-1"),
                            ("--neighbours", "0"), ("--neighbours", "-2"), ("--step", "0"),
                            ("--step", "-0.5"), ("--step", "nan"), ("--step", "inf"),
                            ("--iterations", "1e3"), ("--rotations", "2x"), ("--units", "feet"),
                            ("--arc-tolerance", "0"), ("--join-tolerance", "-1"),
                            ("--layout-format", "arcs"), ("--language", "fr")]],
    Case("--iterations 0", part_file(HEADER + block(count=2, name="A") + block(name="B")),
         ["--iterations", "0"], parts=3, length="4"),
    Case("an option without its value", part_file(HEADER + block()), ["--step"], status=1,
         message="sheetnest: 选项--step缺少数值"),
    Case("more neighbour orders than one broadcast holds",
         part_file(HEADER + block("Dot", 2200, ("0,0", "0.1,0", "0.1,0.1")) + block()),
         ["--neighbours", "1000000"], status=1,
         message="邻域序列数与零件数之积过大, 请减少--neighbours!"),
    Case("an unknown option", part_file(HEADER + block()), ["--speed", "2"], status=1,
         message='sheetnest: 未知的选项"--speed"'),
]

# The same message under --language en, by case name: a piece of it, UTF-8.
ENGLISH = {
    "missing file": "cannot read the part file \"SHAPES0.txt\"",
    "empty file": 'part file "SHAPES0.txt" is empty: no sheet size and no parts',
    "a folder as the part file": 'cannot read the part file "folder"',
    "header only": 'part file "SHAPES0.txt" holds no parts (no Part block)',
    "truncated block": 'part file "SHAPES0.txt" ends early: the Part section opened at line 4 '
                       'has no EndPart',
    "truncated outer loop": "the OutLoop section opened at line 7 has no EndOutLoop",
    "truncated hole": "the InnerLoop section opened at line 15 has no EndInnerLoop",
    "loop without vertices": 'part file "SHAPES0.txt", line 6: the OutLoop section has no vertex',
    "block without outer loop": 'the part "Bare" from line 4 has no OutLoop section',
    "copy count above the limit": "line 8: more than 1000000 copies",
    "coordinates whose area and centroid overflow":
        'the part "Huge" from line 4 has coordinates so large that its area or centroid is out '
        'of range',
    "a hole around the outline":
        'part file "SHAPES0.txt": the hole from line 15 does not lie inside the outline of its '
        'part (near (-1, -1))',
    "a hole across the outline":
        'part file "SHAPES0.txt": the hole from line 15 crosses the outline of its part '
        '(near (4, 1))',
    "an outline that crosses itself": 'the outline of the part "Bow" from line 4 crosses itself '
                                      '(near (2, 2))',
    "a number too large for a double": 'part file "SHAPES0.txt", line 11: a number out of range',
    "a vertex line that is not two numbers":
        'part file "SHAPES0.txt", line 10: the vertex line "nan,0" is not two numbers x,y',
    "a block keyword inside a loop":
        'part file "SHAPES0.txt", line 11: Part inside the OutLoop section opened at line 7, '
        'which has no EndOutLoop',
    "a second OutLoop in a block":
        'part file "SHAPES0.txt", line 15: a second OutLoop in the part from line 4 (the first '
        'at line 9)',
    "a copy count that is no whole number":
        'part file "SHAPES0.txt", line 8: "2.5" is not a valid count of copies',
    "a loop of fewer than 3 vertices":
        'part file "SHAPES0.txt", line 12: the OutLoop section has fewer than 3 vertices',
    "an outline without area":
        'part file "SHAPES0.txt": the outline of the part "Flat" from line 4 has no area: its vertices lie on one line',
    "nan as the sheet length": 'part file "SHAPES0.txt": the sheet has no size (length 0 on line 1'
                               ', width 30 on line 2)',
    "binary garbage": "the sheet has no size",
    "a part file in UTF-16": 'part file "SHAPES0.txt" is UTF-16 text; save it as GBK or UTF-8',
    "a part file in UTF-16 without its mark": 'part file "SHAPES0.txt" is UTF-16 text',
    "a part file in UTF-32": 'part file "SHAPES0.txt" is UTF-32 text',
    "blocks that inherit a count of a million":
        'part file "SHAPES0.txt": the part "B0" from line 16 takes the job past 1000000 parts',
    "copies of three blocks above the limit together":
        'the part "C" from line 28 takes the job past 1000000 parts',
    "vertices of all copies above the limit":
        'the part "Gear" from line 4 takes the job past 10000000 vertices',
    "CR-only line ends": "the sheet has no size",
    "no line end after the last EndPart": "the Part section opened at line 4 has no EndPart",
    "zero sheet length": 'part file "SHAPES0.txt": the sheet has no size (length 0 on line 1, '
                         'width 30 on line 2)',
    "zero sheet width": 'part file "SHAPES0.txt": the sheet has no size (length 60 on line 1, '
                        'width 0 on line 2)',
    "negative sheet length": "bad sheet data: the sheet's length, width or area is negative",
    "negative sheet width": "bad sheet data: the sheet's length, width or area is negative",
    "huge sheet": "too many grid points for the layout; raise --step",
    "a strip search larger than the memory": "GB of memory (200000 parts, ",
    "missing list file": 'cannot read the part list "parts.lst"',
    "an empty list file": 'part list "parts.lst" is empty: no sheet size and no drawings',
    "a list without drawings": 'part list "parts.lst" names no drawings (no drawing line after '
                               'its header)',
    "a list of a sheet of zero width": 'part list "parts.lst": the sheet has no size (length 60 on '
                                       'line 1, width 0 on line 2)',
    "a folder as a drawing": 'cannot read the drawing "folder"',
    "a list naming a missing drawing": 'cannot read the drawing "nothere.dxf"',
    "an empty line in the list": 'cannot read the drawing ""',
    "a drawing with an open contour": "the vertices read do not close into a polygon",
    "a drawing with 0 entities": 'drawing "none.dxf" has no contour of positive area',
    "an empty drawing file": 'drawing "none.dxf" has no contour of positive area',
    "a drawing of a circle too small for 3 chords": 'drawing "dot.dxf" has no contour of positive '
                                                    'area',
    "a drawing of a huge circle": 'drawing "disc.dxf": its arcs and circles need more than',
    "a drawing with huge coordinates": 'drawing "huge.dxf": coordinates so large',
    "a drawing whose holes together outweigh its outline":
        'drawing "holes.dxf": its holes take more area than its outline',
    "a list in UTF-16": 'part list "parts.lst" is UTF-16 text; save it as GBK or UTF-8',
    "a list of more than a million drawings":
        'part list "parts.lst", line 1000004: more than 1000000 parts in all',
    "a drawing in UTF-16": 'drawing "wide.dxf" is UTF-16 text; save it as GBK or UTF-8',
    "binary garbage as a drawing": 'drawing "junk.dxf", line 1: a group code (a whole number) was '
                                   'expected',
    "a drawing with an open polyline": 'drawing "open.dxf": a contour is open: one end at (0, 0), '
                                       'the other at (10, 5)',
    "a drawing whose outline crosses itself": 'drawing "bow.dxf": the outline crosses itself',
    "a block that inserts itself through another": "inserts the block itself",
    "a bad count of copies on a list line": 'part list "parts.lst", line 4: not a valid count of '
                                            'copies',
    "a part larger than the sheet": "1 part larger than the sheet in every orientation, left off: "
                                    "Big x1",
    "a step larger than the sheet": "1 part does not fit on the sheet: Sq x1",
    "a step so small the grid is too large": "too many grid points for the layout; raise --step",
    "a folder where the drawing goes": 'Warning! cannot write the layout drawing "Layout.dxf": Is '
                                       'a directory\n',
    "a picture into a missing folder": 'Warning! cannot write the picture "missing/Layout.svg": '
                                       'No such file or directory\n',
    "a log into a missing folder": 'cannot open the log "missing/Log.txt": No such file or '
                                   'directory\n',
    "an option without its value": "sheetnest: option --step needs a value",
    "more neighbour orders than one broadcast holds":
        "neighbour orders times parts is too large; lower --neighbours",
    "an unknown option": 'sheetnest: unknown option "--speed"',
    "all parts of one type": "  every distinct order has been laid out; the search ends early.",
    "a job of one part": "  every distinct order has been laid out; the search ends early.",
}
for _case in CASES:
    _case.english = _case.english or ENGLISH.get(_case.name, "")



# What the report and the warnings say in each language.
REPORT = {
    "zh": {"best": "  最优排样长度=", "unplaced": "  未能排入的零件", "unplaced count": "个:",
           "left off": ("未能排入", "不排入")},
    "en": {"best": "  best layout length=", "unplaced": "  parts left off, ",
           "unplaced count": ": ", "left off": ("not fit on the sheet", "left off:")},
}
# What a job ended by MPI_Abort (or a process that died) shows.
BANNERS = (b"MPI_Abort", b"BAD TERMINATION", b"application called", b"=====")


class BadInput(harness.ScratchTest):
    def run_case(self, case, folder, language="zh", processes=1):
        for name, content in case.files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            self.write(folder, name, content)
        return harness.run(folder, ["--encoding", "utf-8", "--iterations", "3",
                                    "--language", language, *case.options],
                           processes=processes, timeout=120)

    def check(self, case, folder, language="zh", processes=1, result=None):
        if result is None:
            result = self.run_case(case, folder, language, processes)
        message = case.message if language == "zh" else case.english
        output = result.stderr if case.stream == "stderr" else result.stdout
        self.assertEqual(result.status, case.status, result.stderr.decode(errors="replace"))
        # told once, by one process, and the job ended without an abort
        if message:
            self.assertEqual((result.stdout + result.stderr).count(message.encode()), 1,
                             (result.stdout + result.stderr).decode(errors="replace")[-2000:])
            self.assertIn(message.encode(), output)
        for banner in BANNERS:
            self.assertNotIn(banner, result.stderr + result.stdout)
        # one line per warning, no warning twice
        warnings = [line for line in result.stderr.split(b"\n") if line.startswith(b"Warning! ")]
        self.assertEqual(len(warnings), len(set(warnings)), warnings)
        self.assertNotIn(b"runtime error:", result.stderr)
        self.assertNotIn(b"ERROR: AddressSanitizer", result.stderr)
        if case.status not in (0, 2):
            return
        words = REPORT[language]
        drawing = result.file("Layout.dxf")
        self.assertTrue(drawing.startswith(b"  0\nSECTION\n  2\nENTITIES\n  0\n"))
        self.assertTrue(drawing.endswith(b"ENDSEC\n  0\nEOF\n"))
        self.assertNotIn(b"nan", drawing)
        self.assertNotIn(b"inf", drawing)
        self.assertEqual(drawing.count(b"\nTEXT\n"), case.parts)
        lines = result.stdout.decode().splitlines()
        best = [line for line in lines if line.startswith(words["best"])]
        self.assertEqual(len(best), 1, lines[-3:])
        self.assertTrue(best[0].startswith(f"{words['best']}{case.length},"), best)
        # parts left off: status 2, named in the report, in one warning and apart in the drawing
        self.assertEqual(case.status, 2 if case.left_off else 0)
        left = [line for line in lines if line.startswith(words["unplaced"])]
        self.assertEqual(len(left), 1 if case.left_off else 0, lines[-3:])
        if case.left_off:
            self.assertTrue(
                left[0].startswith(f"{words['unplaced']}{case.left_off}{words['unplaced count']}"),
                left)
            told = [w for w in warnings if any(t.encode() in w for t in words["left off"])]
            self.assertEqual(len(told), 1, warnings)
        self.assertEqual(drawing.count(b"\nTEXT\n  8\nUNPLACED\n"), case.left_off)

    def check_table(self, variants, messages_only=False):
        """Runs every case (or only those with a message) in each (language, processes) of
        `variants`, four jobs at a time."""
        runs = [(case, number, language, processes) for number, case in enumerate(CASES)
                for language, processes in variants if case.message or not messages_only]

        def start(run):
            case, number, language, processes = run
            folder = self.subfolder(f"run{number}-{language}-{processes}")
            return self.run_case(case, folder, language, processes), folder

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(start, runs))
        for (case, _, language, processes), (result, folder) in zip(runs, results):
            with self.subTest(case.name, language=language, processes=processes):
                self.check(case, folder, language, processes, result)

    def test_every_case(self):
        self.check_table([("zh", 1)])

    def test_every_case_in_english_and_on_four_processes_is_told_once_without_an_abort(self):
        self.assertEqual([c.name for c in CASES if c.message and not c.english], [])
        self.check_table([("en", 1), ("zh", 4), ("en", 4)], messages_only=True)

    def test_a_long_name_is_drawn_cut_to_55_characters(self):
        folder = self.subfolder("run")
        self.write(folder, "SHAPES0.txt", HEADER + block(LONG_NAME))
        result = harness.run(folder, ["--iterations", "1"], timeout=60)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertIn(b"\n  1\n" + b"N" * 55 + b"\n 50\n", result.file("Layout.dxf"))

    def test_a_part_of_40000_holes_is_laid_out_whole(self):
        # Every hole was inserted at the front of a vector: 40,000 holes took seconds to read,
        # and a drawing of 250,000 squares minutes. The drawing must hold every hole, once.
        folder = self.subfolder("holes")
        holes = "".join(f"InnerLoop\n{1 + 4 * i},{1 + 4 * j}\n{3 + 4 * i},{1 + 4 * j}\n"
                        f"{3 + 4 * i},{3 + 4 * j}\n{1 + 4 * i},{3 + 4 * j}\nEndInnerLoop\n"
                        for i in range(200) for j in range(200))
        self.write(folder, "SHAPES0.txt",
                   "SheetLength: 1000\nSheetWidth: 1000\nSheetThickness 10\n" +
                   "Part\nName\nSieve\nOutLoop\n0,0\n800,0\n800,800\n0,800\nEndOutLoop\n" +
                   holes + "EndPart\n")
        result = harness.run(folder, ["--iterations", "1"], timeout=120)
        self.assertEqual(result.status, 0, result.stderr)
        drawing = result.file("Layout.dxf")
        self.assertEqual(drawing.count(b"\nTEXT\n"), 1)
        # the sheet's 4 lines, the outline's 4 and 4 for each hole
        self.assertEqual(drawing.count(b"\nLINE\n"), 4 + 4 + 4 * 40000)
        # the last hole of the file, at (797, 797) to (799, 799), is there
        self.assertTrue(b"\n 10\n797\n 20\n797\n 30\n0.0\n 11\n799\n 21\n797\n" in drawing)

    def test_jobs_past_the_bounds_are_refused_in_bounded_memory(self):
        # With 1 GB of address space: a job past a bound is refused before any copy is made, so
        # its message comes, not "内存不足!".
        with open(harness.args().program, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("the sanitizers reserve more address space than the limit")
        names = ["blocks that inherit a count of a million",
                 "copies of three blocks above the limit together",
                 "vertices of all copies above the limit", "a list of more than a million drawings"]
        cases = [c for c in CASES if c.name in names]
        self.assertEqual(len(cases), len(names))

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        a = harness.args()
        for number, case in enumerate(cases):
            with self.subTest(case.name):
                folder = self.subfolder(f"bounded{number}")
                for name, content in case.files.items():
                    self.write(folder, name, content)
                completed = subprocess.run(
                    [a.mpiexec, "-n", "1", a.program, "--encoding", "utf-8", *case.options],
                    cwd=folder, capture_output=True, timeout=60, stdin=subprocess.DEVNULL,
                    env=dict(os.environ, LC_ALL="C"), preexec_fn=limit)
                self.assertEqual(completed.returncode, 1, completed.stderr)
                self.assertIn(case.message.encode(), completed.stderr)

    def test_out_of_memory(self):
        # 1500 parts and a million neighbour orders need 6 GB per process; with 3 GB of address
        # space the allocation fails, and that must be a message, not a crash.
        with open(harness.args().program, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("the sanitizers reserve more address space than the limit")
        folder = self.subfolder("memory")
        self.write(folder, "SHAPES0.txt",
                   HEADER + block("Dot", 1500, ("0,0", "0.1,0", "0.1,0.1")) + block())

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))

        a = harness.args()
        completed = subprocess.run(
            [a.mpiexec, "-n", "1", a.program, "--encoding", "utf-8", "--neighbours", "1000000"],
            cwd=folder, capture_output=True, timeout=60, stdin=subprocess.DEVNULL,
            env=dict(os.environ, LC_ALL="C"), preexec_fn=limit)
        self.assertEqual(completed.returncode, 1, completed.stderr)
        self.assertIn("Warning! 内存不足!".encode(), completed.stderr)


if __name__ == "__main__":
    harness.main()
