"""The bundled example on 3 processes, 5 iterations, must run clean under the address, leak and
undefined-behaviour sanitizers. In a build without them there is nothing to report and the test
passes as a plain whole run; in the sanitizer build it is the check that matters.

Leak checks are on for this run. MPICH loads plugins and unloads them before the checks run, so
the memory they keep shows only "<unknown module>" frames, which no suppression can name; such
reports are let through, but a leak with a single frame in the program's own code fails."""

import os
import re
import shutil
import unittest

import harness


def leak_reports(stderr):
    """The leak reports in `stderr`, one text per leaked allocation with its stack."""
    text = stderr.decode(errors="replace")
    return re.findall(r"(?:Direct|Indirect) leak of .*?(?:\n\n|\Z)", text, re.S)


def own_frames(report):
    """The frames of a leak's stack that lie in the program's own code: its functions, its
    sources or the program file itself."""
    a = harness.args()
    marks = ["sheetnest::", os.path.join(os.path.abspath(a.source), "src") + os.sep,
             os.path.abspath(a.program)]
    frames = [line for line in report.splitlines() if re.match(r"\s+#\d+ ", line)]
    return [f for f in frames if any(mark in f for mark in marks)]


class SanitizerRun(harness.ScratchTest):
    def test_example_on_three_processes_is_clean(self):
        folder = self.subfolder("example")
        shutil.copy(os.path.join(harness.args().source, "examples", "SHAPES0.txt"), folder)
        result = harness.run(folder, ["--iterations", "5"], processes=3, timeout=300, env={
            "ASAN_OPTIONS": "detect_leaks=1",
            # leaks are judged here, from the reports, not by the exit status
            "LSAN_OPTIONS": "exitcode=0",
            "UBSAN_OPTIONS": "print_stacktrace=1",
        })
        stderr = result.stderr.decode(errors="replace")
        self.assertEqual(result.status, 0, stderr)
        self.assertNotIn("ERROR: AddressSanitizer", stderr)
        self.assertNotIn("runtime error:", stderr)
        for report in leak_reports(result.stderr):
            self.assertEqual(own_frames(report), [], report)
        if "LeakSanitizer" in stderr:
            self.assertTrue(leak_reports(result.stderr), stderr)
        self.assertTrue(result.file("Layout.dxf").endswith(b"ENDSEC\n  0\nEOF\n"))

    def test_own_leak_is_recognised(self):
        # The filter above must not let a leak in the program's own code through.
        report = ("Direct leak of 40 byte(s) in 1 object(s) allocated from:\n"
                  "    #0 0x7f in operator new(unsigned long)\n"
                  "    #1 0x55 in sheetnest::Part::build part.cpp:30\n\n")
        self.assertEqual(len(leak_reports(report.encode())), 1)
        self.assertEqual(len(own_frames(leak_reports(report.encode())[0])), 1)
        plugin = ("Direct leak of 136 byte(s) in 1 object(s) allocated from:\n"
                  "    #0 0x7ff in __interceptor_calloc asan_malloc_linux.cpp:77\n"
                  "    #1 0x7ff  (<unknown module>)\n\n")
        self.assertEqual(own_frames(leak_reports(plugin.encode())[0]), [])


if __name__ == "__main__":
    harness.main()
