"""The part file's loops against shapely: random parts with holes, some made faulty on purpose.

A part whose outline and holes shapely takes as a valid polygon, every hole inside the outline,
must be read; one with an outline that crosses itself, a hole across the outline, outside it,
overlapping another hole or inside another hole must be refused with a message. shapely (GEOS) is
the independent judge of which is which.
"""
import json
import math
import os
import random
import subprocess

from shapely.geometry import Polygon

import harness


def star(rng, cx, cy, r0, r1, n):
    """A star-shaped loop about (cx, cy): n vertices at radii r0..r1, in angle order."""
    points = []
    for k in range(n):
        a = 2 * math.pi * (k + rng.uniform(-0.2, 0.2)) / n
        r = rng.uniform(r0, r1)
        points.append((round(cx + r * math.cos(a), 4), round(cy + r * math.sin(a), 4)))
    return points


def part_file(outline, holes):
    text = ("SheetLength: 1000\nSheetWidth: 1000\nSheetThickness 10\n\nPart\nName\nP\n"
            "PartNumOfSameType\n1\nOutLoop\n")
    text += "".join(f"{x},{y}\n" for x, y in outline) + "EndOutLoop\n"
    for hole in holes:
        text += "InnerLoop\n" + "".join(f"{x},{y}\n" for x, y in hole) + "EndInnerLoop\n"
    return text + "EndPart\n"


def random_part(rng, kind):
    """An outline with up to four holes apart inside it, then the fault `kind` asks for."""
    outline = star(rng, 50, 50, 30, 45, rng.randint(5, 30))
    shell = Polygon(outline)
    holes = []
    for _ in range(rng.randint(0, 4)):
        hole = star(rng, rng.uniform(35, 65), rng.uniform(35, 65), 2, 6, rng.randint(3, 10))
        region = Polygon(hole)
        if not region.is_valid or not shell.contains(region.buffer(0.01)):
            continue
        if any(Polygon(other).buffer(0.01).intersects(region) for other in holes):
            continue
        holes.append(hole)
    if kind == "across the outline":
        holes.append(star(rng, *outline[0], 3, 5, 6))
    elif kind == "outside":
        holes.append(star(rng, 150, 150, 3, 5, 6))
    elif kind == "overlapping" and holes:
        holes.append([(x + 1.0, y + 0.7) for x, y in holes[0]])
    elif kind == "in a hole":
        holes += [star(rng, 50, 50, 8, 10, 12), star(rng, 50, 50, 2, 3, 5)]
    elif kind == "bow tie":
        outline = [outline[0], outline[2], outline[1]] + outline[3:]
    return outline, holes


class PartLoops(harness.ScratchTest):
    def test_the_reader_takes_what_shapely_takes_and_refuses_the_rest(self):
        rng = random.Random(7)
        folder = self.subfolder("loops")
        kinds = ["none", "none", "across the outline", "outside", "overlapping", "in a hole",
                 "bow tie"]
        counts = {True: 0, False: 0}
        for trial in range(140):
            kind = kinds[trial % len(kinds)]
            outline, holes = random_part(rng, kind)
            region = Polygon(outline, holes)
            valid = (kind != "in a hole" and region.is_valid and
                     all(Polygon(outline).contains(Polygon(h)) for h in holes))
            self.write(folder, "SHAPES0.txt", part_file(outline, holes))
            subprocess.run([harness.args().program, "--input", "SHAPES0.txt", "--list-parts",
                            "parts.json", "--language", "en"], cwd=folder, check=True,
                           capture_output=True, stdin=subprocess.DEVNULL)
            with open(os.path.join(folder, "parts.json"), encoding="utf-8") as f:
                listing = json.load(f)
            error = listing["error"]
            with self.subTest(trial=trial, kind=kind):
                if valid:
                    self.assertIsNone(error)
                    self.assertEqual(len(listing["drawings"]), 1)
                else:
                    self.assertIsNotNone(error)
                    self.assertRegex(error, r"crosses|does not lie inside|overlap each other")
            counts[valid] += 1
        # Both kinds were met often enough for the comparison to say something.
        self.assertGreater(counts[True], 30)
        self.assertGreater(counts[False], 60)


if __name__ == "__main__":
    harness.main()
