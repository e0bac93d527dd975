"""Shared helpers of the whole-run tests: command-line arguments, scratch folders, runs."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77  # the exit status CTest reads as "skipped"

TIME_LINE = "排样计算时间为:".encode("gbk")
TIME_LINE_EN = b"  computing time: "

_args = None


def args():
    return _args


def main():
    global _args
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--mpiexec", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shared", required=True)
    _args, rest = parser.parse_known_args()
    outcome = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    # Nothing ran but skips: CTest shows the test as skipped (SKIP_RETURN_CODE), never as passed.
    if outcome.testsRun > 0 and len(outcome.skipped) == outcome.testsRun:
        sys.exit(SKIPPED)


# The expected whole runs of ../shared/golden: name, part file or list, options, list mode.
GOLDEN_CASES = [
    ("shapes0", "shapes0.txt", [], False),
    ("fu", "fu.txt", [], False),
    ("jakobs1-rotations4", "jakobs1.txt", ["--rotations", "4"], False),
    ("handmade-list", "dxf/handmade.lst", [], True),
    ("shapes0-list", "dxf/shapes0.lst", [], True),
]


def shared_dir():
    # SHEETNEST_SHARED names the folder when it does not stand beside the repository.
    path = os.environ.get("SHEETNEST_SHARED") or _args.shared
    return path if os.path.isdir(os.path.join(path, "instances")) else None


class RunResult:
    def __init__(self, completed, folder):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.folder = folder

    def file(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()


def run(folder, options=(), processes=1, timeout=300, env=None):
    """Runs the program in `folder` on `processes` MPI processes."""
    command = [_args.mpiexec, "-n", str(processes), _args.program, *options]
    full_env = dict(os.environ)
    # GBK reports unless a test asks for another locale.
    full_env["LC_ALL"] = "C"
    if env:
        full_env.update(env)
    completed = subprocess.run(command, cwd=folder, capture_output=True, timeout=timeout,
                               stdin=subprocess.DEVNULL, env=full_env)
    return RunResult(completed, folder)


def run_golden_case(case, out, processes, extra=(), env=None):
    """Runs one of GOLDEN_CASES with its log and drawing in `out`; None without ../shared."""
    name, source, options, list_mode = case
    shared = shared_dir()
    if shared is None:
        return None
    instances = os.path.join(shared, "instances")
    files = ["--log", os.path.join(out, "Log.txt"), "--layout", os.path.join(out, "Layout.dxf"),
             "--encoding", "gbk"]
    if list_mode:
        # The list names its drawings relative to its own folder.
        cwd = os.path.join(instances, "dxf")
        files += ["--list", os.path.basename(source)]
    else:
        cwd = out
        files += ["--input", os.path.join(instances, source)]
    return run(cwd, files + list(options) + list(extra), processes=processes, env=env)


def without_time(log_bytes):
    """The lines of a log without the computing-time line, which differs from run to run."""
    return [line for line in log_bytes.split(b"\n")
            if TIME_LINE not in line and not line.startswith(TIME_LINE_EN)]


class ScratchTest(unittest.TestCase):
    """A test with a fresh scratch folder of its own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="sheetnest-e2e-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def subfolder(self, name):
        path = os.path.join(self.folder, name)
        os.makedirs(path, exist_ok=True)
        return path

    def write(self, folder, name, text, encoding="utf-8"):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(text.encode(encoding) if isinstance(text, str) else text)
        return path
