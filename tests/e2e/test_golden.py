"""Whole runs on public instances must reproduce the expected logs and drawings byte for byte,
on one process and on three, and every process count must give one process's search."""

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


    def test_same_on_every_process_count_with_small_batches(self):
        # Batches of three on four processes: each process is handed orders of up to three
        # batches ahead, and the better orders shapes0 turns up drop those batches now and then.
        # The search must still be the one process's search.
        if harness.shared_dir() is None:
            self.skipTest("the shared instances are not here")
        case = harness.GOLDEN_CASES[0]
        extra = ["--neighbours", "3", "--iterations", "30"]
        outputs = []
        for processes in (1, 2, 4):
            out = self.subfolder(f"small-batches-{processes}")
            result = harness.run_golden_case(case, out, processes, extra)
            self.assertEqual(result.status, 0, result.stderr.decode(errors="replace"))
            with open(os.path.join(out, "Log.txt"), "rb") as f:
                log = harness.without_time(f.read())
            with open(os.path.join(out, "Layout.dxf"), "rb") as f:
                outputs.append((log, f.read()))
        # A search that moves at least twice, so batches ahead were dropped.
        current = [line for line in outputs[0][0] if line.startswith("  当前".encode("gbk"))]
        self.assertGreaterEqual(len(set(current)), 3)
        self.assertEqual(outputs[1], outputs[0])
        self.assertEqual(outputs[2], outputs[0])


    def test_same_on_every_process_count_when_orders_are_given_up(self):
        # Whenever a better order drops the batches ahead, the processes laying out their orders
        # give them up part way. The runs keep a trace of their events, to show that some did;
        # the results they answer with must never be taken for those of orders still wanted.
        if harness.shared_dir() is None:
            self.skipTest("the shared instances are not here")
        extra = ["--neighbours", "4", "--iterations", "30"]
        given_up = 0
        for case in harness.GOLDEN_CASES[:2]:  # shapes0 and fu, both of which move
            outputs = []
            for processes in (1, 2, 3, 5):
                out = self.subfolder(f"given-up-{case[0]}-{processes}")
                trace = os.path.join(out, "trace")
                result = harness.run_golden_case(case, out, processes, extra,
                                                 env={"SHEETNEST_TRACE": trace})
                self.assertEqual(result.status, 0, result.stderr.decode(errors="replace"))
                with open(os.path.join(out, "Log.txt"), "rb") as f:
                    log = harness.without_time(f.read())
                with open(os.path.join(out, "Layout.dxf"), "rb") as f:
                    outputs.append((log, f.read()))
                for rank in range(processes):
                    with open(f"{trace}.{rank}") as f:
                        given_up += sum(1 for line in f if line.split()[1] == "gaveup")
            current = [line for line in outputs[0][0] if line.startswith("  当前".encode("gbk"))]
            self.assertGreaterEqual(len(set(current)), 2, case[0])
            for processes, output in zip((2, 3, 5), outputs[1:]):
                self.assertEqual(output, outputs[0], (case[0], processes))
        self.assertGreater(given_up, 0)

    def test_a_last_iteration_that_moves_draws_its_own_order(self):
        # Over several processes the best order's drawing is laid out aside during the last
        # iteration; when that iteration finds a better order, the drawing must be of it. The
        # search is cut to end with an iteration that moves, and with one that does not.
        if harness.shared_dir() is None:
            self.skipTest("the shared instances are not here")
        case = harness.GOLDEN_CASES[0]
        extra = ["--neighbours", "3"]
        out = self.subfolder("last-long")
        result = harness.run_golden_case(case, out, 1, extra + ["--iterations", "30"])
        self.assertEqual(result.status, 0, result.stderr.decode(errors="replace"))
        with open(os.path.join(out, "Log.txt"), "rb") as f:
            log = harness.without_time(f.read())
        current = [line for line in log if line.startswith("  当前".encode("gbk"))]
        moved = [i for i in range(1, len(current)) if current[i] != current[i - 1]]
        self.assertTrue(moved)
        # Iteration i + 1 starts from a new order when iteration i moved (iterations count from 1).
        last_moving = moved[-1]
        for iterations in (last_moving, last_moving + 1):
            outputs = []
            for processes in (1, 3):
                out = self.subfolder(f"last-{iterations}-{processes}")
                result = harness.run_golden_case(case, out, processes,
                                                 extra + ["--iterations", str(iterations)])
                self.assertEqual(result.status, 0, result.stderr.decode(errors="replace"))
                with open(os.path.join(out, "Log.txt"), "rb") as f:
                    log = harness.without_time(f.read())
                with open(os.path.join(out, "Layout.dxf"), "rb") as f:
                    outputs.append((log, f.read()))
            self.assertEqual(outputs[1], outputs[0], iterations)


def add_cases():
    for name, source, options, list_mode in CASES:
        for processes in (1, 3):
            def test(self, n=name, s=source, o=options, l=list_mode, p=processes):
                self.check(n, s, o, l, p)
            setattr(GoldenRuns, f"test_{name.replace('-', '_')}_{processes}_processes", test)


add_cases()

if __name__ == "__main__":
    harness.main()
