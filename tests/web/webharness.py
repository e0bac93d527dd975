"""Helpers of the web app's tests: the server started and stopped, requests, forms."""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import uuid

SKIPPED = 77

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
    # Where the browser test saves its screenshots (also SHEETNEST_SCREENSHOTS); none by default.
    parser.add_argument("--screenshots", default=os.environ.get("SHEETNEST_SCREENSHOTS", ""))
    _args, rest = parser.parse_known_args()
    outcome = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    if outcome.testsRun > 0 and len(outcome.skipped) == outcome.testsRun:
        sys.exit(SKIPPED)


def shared_dir():
    path = os.environ.get("SHEETNEST_SHARED") or _args.shared
    return path if os.path.isdir(os.path.join(path, "instances")) else None


def drawing(name):
    """A shared drawing's path; the test asking for it is skipped when ../shared is not here."""
    if shared_dir() is None:
        raise unittest.SkipTest("no ../shared instances")
    return os.path.realpath(os.path.join(shared_dir(), "instances", "dxf", name))


# A drawing of one open line: the reader refuses it with a message naming the file.
OPEN_DRAWING = (b"0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n"
                b"0\nENDSEC\n0\nEOF\n")


class Server:
    """`sheetnest serve` on a free port with its own jobs folder, stopped by stop()."""

    def __init__(self, jobs, *options):
        self.jobs = jobs
        command = [_args.program, "serve", "--port", "0", "--jobs", jobs,
                   "--mpiexec", _args.mpiexec, *options]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, text=True)
        first = self.process.stdout.readline().strip()
        if not first.startswith("sheetnest serve: http://"):
            self.process.kill()
            raise RuntimeError("the server did not start: " + first + self.process.stderr.read())
        self.url = first.split(": ", 1)[1]
        base = self.url.split("?")[0].rstrip("/")
        self.base = base
        self.port = int(base.rsplit(":", 1)[1])
        self.token = self.url.split("?token=")[1] if "?token=" in self.url else None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode


def request(url, method="GET", body=None, headers=None, timeout=30):
    """(status, body bytes, headers) of one request; 4xx and 5xx answers too."""
    req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as response:
            return response.status, response.read(), response.headers
    except urllib.error.HTTPError as error:
        return error.code, error.read(), error.headers


def form(files, options=None):
    """A multipart form body of (name, bytes) files and an options object; (body, headers)."""
    boundary = "----sheetnest" + uuid.uuid4().hex
    parts = []
    for name, content in files:
        parts.append((f'--{boundary}\r\nContent-Disposition: form-data; name="files"; '
                      f'filename="{name}"\r\nContent-Type: application/octet-stream\r\n\r\n')
                     .encode() + content + b"\r\n")
    if options is not None:
        parts.append((f'--{boundary}\r\nContent-Disposition: form-data; name="options"\r\n\r\n'
                      + json.dumps(options) + "\r\n").encode())
    body = b"".join(parts) + f"--{boundary}--\r\n".encode()
    return body, {"Content-Type": f"multipart/form-data; boundary={boundary}"}


def read(path):
    with open(path, "rb") as f:
        return f.read()


# Waits are stretched this much: the suite also runs on two cores under the sanitizers, where a
# page or a job takes several times longer than on a workstation. A wait that succeeds returns at
# once, so only a failing test takes longer.
SLOW_MACHINE = 4


def wait_for(predicate, timeout, interval=0.1):
    """The first true value of predicate() within `timeout` (stretched) seconds, else None."""
    end = time.monotonic() + timeout * SLOW_MACHINE
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return None


def check_layout(json_path):
    """layout_check.py --all-placed on a result; (passed, its output)."""
    tool = os.path.join(shared_dir(), "tools", "layout_check.py")
    completed = subprocess.run([sys.executable, tool, "--all-placed", json_path],
                               capture_output=True, text=True, timeout=120)
    return completed.returncode == 0, completed.stdout + completed.stderr


def scratch():
    return tempfile.TemporaryDirectory(prefix="sheetnest-web-")
