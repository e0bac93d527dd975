"""Shared helpers of the whole-run tests: command-line arguments, scratch folders, runs."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TIME_LINE = "排样计算时间为:".encode("gbk")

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
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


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


def without_time(log_bytes):
    """The lines of a log without the computing-time line, which differs from run to run."""
    return [line for line in log_bytes.split(b"\n") if TIME_LINE not in line]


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
