"""The layer check passes on the sources as they are, and refuses each kind of fault when one is
put into a copy of them."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("SHEETNEST_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE, "scripts", "check_layers.py")


def run(src):
    return subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def test_the_sources_hold_their_layers(self):
        completed = run(os.path.join(SOURCE, "src"))
        self.assertEqual(completed.returncode, 0, completed.stdout)

    def test_each_fault_is_refused(self):
        cases = [
            # (what, file to append to, text appended, part of the message)
            ("a back-edge from job to placement", "job/job.hpp",
             '#include "placement/layout_evaluator.hpp"\n',
             "job may not include placement/layout_evaluator.hpp"),
            ("a back-edge from placement to search", "placement/overlap.cpp",
             '#include "search/orders/evaluator.hpp"\n', "placement may not include search/orders/evaluator.hpp"),
            ("output reading the driver", "output/layout_writer.cpp",
             '#include "driver/settings.hpp"\n', "output may not include driver/settings.hpp"),
            ("the web app reading the search", "web/job_store.cpp",
             '#include "search/strip/strip_search.hpp"\n',
             "web may not include search/strip/strip_search.hpp"),
            ("the web app reading the placement", "web/http_api.hpp",
             '#include "placement/placement_record.hpp"\n',
             "web may not include placement/placement_record.hpp"),
            ("the driver, but for its entry, reading the web app", "driver/settings.cpp",
             '#include "web/serve_command.hpp"\n', "driver may not include web/serve_command.hpp"),
            ("an include cycle inside one layer", "geometry/point.hpp",
             '#include "geometry/polygon.hpp"\n', "include cycle"),
            ("an exit outside the driver", "input/decimal.cpp",
             "void leave() { std::exit(3); }\n", "'std::exit(' outside src/driver"),
            ("console output outside the driver", "search/orders/sequence.cpp",
             'void say() { std::printf("x"); }\n', "outside src/driver"),
        ]
        for what, target, text, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                src = os.path.join(folder, "src")
                shutil.copytree(os.path.join(SOURCE, "src"), src)
                with open(os.path.join(src, target), "a", encoding="utf-8") as f:
                    f.write(text)
                completed = run(src)
                self.assertEqual(completed.returncode, 1, completed.stdout)
                self.assertIn(message, completed.stdout)
                self.assertIn(target, completed.stdout.replace(os.sep, "/"))

    def test_comments_and_strings_do_not_count(self):
        with tempfile.TemporaryDirectory() as folder:
            src = os.path.join(folder, "src")
            shutil.copytree(os.path.join(SOURCE, "src"), src)
            with open(os.path.join(src, "job", "sheet.cpp"), "a", encoding="utf-8") as f:
                f.write('// std::exit(1) would end the job\nconst char* kText = "abort(";\n')
            completed = run(src)
            self.assertEqual(completed.returncode, 0, completed.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
