"""Whole runs on public instances must reproduce the expected logs and drawings byte for byte,
on one process and on three."""

import os
import unittest

import harness

CASES = harness.GOLDEN_CASES


class GoldenRuns(harness.ScratchTest):
    def check(self, name, source, options, list_mode, processes):
        shared = harness.shared_dir()
        if shared is None:
            self.skipTest("the shared instances are not here")
        golden = os.path.join(shared, "golden")
        out = self.subfolder(f"{name}-{processes}")
        log = os.path.join(out, "Log.txt")
        layout = os.path.join(out, "Layout.dxf")
        result = harness.run_golden_case((name, source, options, list_mode), out, processes)
        self.assertEqual(result.status, 0, result.stderr.decode(errors="replace"))
        with open(os.path.join(golden, name + ".log"), "rb") as f:
            expected_log = f.read()
        with open(os.path.join(golden, name + ".dxf"), "rb") as f:
            expected_dxf = f.read()
        with open(log, "rb") as f:
            self.assertEqual(harness.without_time(f.read()), harness.without_time(expected_log))
        with open(layout, "rb") as f:
            self.assertEqual(f.read(), expected_dxf)


def add_cases():
    for name, source, options, list_mode in CASES:
        for processes in (1, 3):
            def test(self, n=name, s=source, o=options, l=list_mode, p=processes):
                self.check(n, s, o, l, p)
            setattr(GoldenRuns, f"test_{name.replace('-', '_')}_{processes}_processes", test)


add_cases()

if __name__ == "__main__":
    harness.main()
