"""The progress line of a run: on standard error when it is a terminal or when asked, a few times
a second, never in the log or on a console that did not ask; --quiet drops the neighbour lines
from the console only."""

import os
import pty
import re
import select
import shutil
import subprocess
import time
import unittest

import harness

# A run of about a second in a release build: a finer grid than the default makes each layout
# slower.
ITERATIONS = 12
LONG_RUN = ["--iterations", str(ITERATIONS), "--step", "0.1", "--language", "en"]

DRAWN = re.compile(
    rb"(\d+):(\d\d)  iteration (\d+)/(\d+)  best length (\S+)  efficiency (\d+\.\d\d)%"
    rb"  (left \?|left ~[\d:]+|done)")
LAYOUT_START = re.compile(rb"(\d+):(\d\d)  laying out the first order")
BEST_LINE = re.compile(rb"  best layout length=(.*), best efficiency=(.*)%")
NEIGHBOUR_LINE = re.compile(rb"^  neighbour order [0-9]+: ")
# The same line in Chinese, the default.
DRAWN_ZH = re.compile(
    r"(\d+):(\d\d)  迭代 (\d+)/(\d+)  最优长度 (\S+)  效率 (\d+\.\d\d)%"
    r"  (剩余 \?|剩余 ~[\d:]+|完成)".encode("gbk"))
# The strip search's line: phase, the moves with a move budget, figures, sheets, time left.
STRIP_DRAWN = re.compile(
    rb"(\d+):(\d\d)  (exploring|compressing)(  moves (\d+)/(\d+))?  best length (\S+)"
    rb"  efficiency (\d+\.\d\d)%(  sheets (\d+))?  (left \?|left ~[\d:]+|done)")
STRIP_START = re.compile(rb"(\d+):(\d\d)  laying out the start")
STRIP_DRAWN_ZH = re.compile(
    r"(\d+):(\d\d)  (探索中|压缩中)  最优长度 (\S+)  效率 (\d+\.\d\d)%  (剩余 ~[\d:]+|完成)"
    .encode("gbk"))
STRIP_LINE = re.compile(rb"  strip improvement: time=(\S+) s, layout length=(\S+), "
                        rb"efficiency=(\S+)%")


def run_in_terminal(folder, options, stdout_too=False, timeout=300):
    """Runs the program as one process, without mpiexec, its standard error a terminal (and its
    standard output too when `stdout_too`). Returns (status, terminal bytes, stdout bytes, seconds).
    """
    master, slave = pty.openpty()
    env = dict(os.environ, LC_ALL="C")
    start = time.monotonic()
    process = subprocess.Popen([harness.args().program, *options], cwd=folder,
                               stdin=subprocess.DEVNULL, stderr=slave,
                               stdout=slave if stdout_too else subprocess.PIPE, env=env)
    os.close(slave)
    terminal = b""
    stdout = b""
    streams = [master] + ([] if stdout_too else [process.stdout.fileno()])
    while streams:
        if time.monotonic() - start > timeout:
            process.kill()
            raise AssertionError("the run did not end")
        ready, _, _ = select.select(streams, [], [], 1.0)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:  # the terminal's other side closed
                data = b""
            if not data:
                streams.remove(fd)
            elif fd == master:
                terminal += data
            else:
                stdout += data
    status = process.wait()
    if process.stdout:
        process.stdout.close()
    seconds = time.monotonic() - start
    os.close(master)
    # The terminal turns each line end into "\r\n".
    return status, terminal.replace(b"\r\n", b"\n"), stdout, seconds


def screen_lines(stream):
    """The lines a terminal shows after `stream`: "\\r" goes back to the line's start, and what
    follows overwrites it; the line is kept at "\\n"; trailing blanks dropped."""
    lines = []
    line = bytearray()
    column = 0
    for byte in stream:
        if byte == 0x0D:
            column = 0
        elif byte == 0x0A:
            lines.append(bytes(line).rstrip(b" "))
            line = bytearray()
            column = 0
        else:
            if column < len(line):
                line[column] = byte
            else:
                line.append(byte)
            column += 1
    if line.strip(b" "):
        lines.append(bytes(line).rstrip(b" "))
    return lines


def draws(stream):
    """The progress lines drawn on a stream of the progress line alone, in order."""
    pieces = [piece.rstrip(b" \n") for piece in stream.split(b"\r")]
    return [piece for piece in pieces if piece]


def best_of(log):
    for line in reversed(log.split(b"\n")):
        m = BEST_LINE.match(line)
        if m:
            return m.group(1), float(m.group(2))
    raise AssertionError("no best line in the log")


class ProgressRuns(harness.ScratchTest):
    def example(self, name):
        folder = self.subfolder(name)
        shutil.copy(os.path.join(harness.args().source, "examples", "SHAPES0.txt"), folder)
        return folder

    def reference_log(self):
        """The log of the same run with nothing on a terminal."""
        result = harness.run(self.example("reference"), LONG_RUN)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        return harness.without_time(result.file("Log.txt"))

    def check_draws(self, drawn, log, seconds, limit_rate=True):
        """Every draw is a progress line; the iterations go up; the last one is done and tells the
        log's best length and efficiency; at most a few draws a second."""
        self.assertGreaterEqual(len(drawn), 1)
        iterations = []
        for text in drawn:
            if LAYOUT_START.fullmatch(text):
                self.assertEqual(iterations, [], text)
                continue
            m = DRAWN.fullmatch(text)
            self.assertIsNotNone(m, text)
            self.assertEqual(int(m.group(4)), ITERATIONS, text)
            iterations.append(int(m.group(3)))
        self.assertEqual(iterations, sorted(iterations))
        last = DRAWN.fullmatch(drawn[-1])
        self.assertEqual(last.group(3), str(ITERATIONS).encode())
        self.assertEqual(last.group(7), b"done")
        length, efficiency = best_of(b"\n".join(log))
        self.assertEqual(last.group(5), length)
        self.assertEqual(float(last.group(6)), round(efficiency, 2))
        if limit_rate:
            # four ticks a second, and the last figures at the end
            self.assertLessEqual(len(drawn), 4 * seconds + 2, (len(drawn), seconds))

    def test_terminal_shows_progress_and_the_log_none(self):
        log = self.reference_log()
        folder = self.example("terminal")
        status, terminal, stdout, seconds = run_in_terminal(folder, LONG_RUN)
        self.assertEqual(status, 0, terminal)
        self.assertRegex(terminal, rb"done *\n$")
        self.check_draws(draws(terminal), log, seconds)
        # a run of over a second shows figures before the end
        if seconds > 1:
            self.assertGreaterEqual(len(draws(terminal)), 2)
        with open(os.path.join(folder, "Log.txt"), "rb") as f:
            written = f.read()
        self.assertNotIn(b"\r", written)
        self.assertEqual(harness.without_time(written), log)
        self.assertEqual(harness.without_time(stdout), log)

    def test_console_lines_on_the_same_terminal_stay_whole(self):
        log = self.reference_log()
        folder = self.example("shared")
        status, terminal, _, seconds = run_in_terminal(folder, LONG_RUN, stdout_too=True)
        self.assertEqual(status, 0, terminal)
        shown = [line for line in screen_lines(terminal)
                 if not line.startswith(harness.TIME_LINE_EN)]
        # the console's lines as the log has them, and one line of the last figures after the
        # search, before the closing lines
        last = [i for i, line in enumerate(shown) if DRAWN.fullmatch(line)]
        self.assertEqual(len(last), 1, shown)
        self.check_draws([shown[last[0]]], log, seconds)
        self.assertEqual(shown[: last[0]] + shown[last[0] + 1:], log[:-1])
        self.assertEqual(shown[last[0] + 1], b"***Result***")

    def test_no_progress_in_a_terminal_and_none_in_pipes_unless_asked(self):
        folder = self.example("asked-not")
        status, terminal, _, _ = run_in_terminal(folder, ["--iterations", "2", "--no-progress"])
        self.assertEqual(status, 0)
        self.assertEqual(terminal, b"")
        for processes in (1, 3):
            result = harness.run(self.example(f"pipe{processes}"), ["--iterations", "2"],
                                 processes=processes)
            self.assertEqual(result.status, 0, result.stderr)
            self.assertEqual(result.stderr, b"")

    def test_asked_for_under_mpiexec(self):
        log = self.reference_log()
        folder = self.example("mpiexec")
        start = time.monotonic()
        result = harness.run(folder, LONG_RUN + ["--progress"], processes=3)
        seconds = time.monotonic() - start
        self.assertEqual(result.status, 0, result.stderr)
        self.assertRegex(result.stderr, rb"done *\n$")
        self.check_draws(draws(result.stderr), log, seconds)
        self.assertEqual(harness.without_time(result.file("Log.txt")), log)
        self.assertEqual(harness.without_time(result.stdout), log)

    def test_quiet_console_keeps_the_steps_and_the_log_everything(self):
        log = self.reference_log()
        result = harness.run(self.example("quiet"), LONG_RUN + ["--quiet"], processes=2)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(harness.without_time(result.file("Log.txt")), log)
        neighbour = [line for line in log if NEIGHBOUR_LINE.match(line)]
        self.assertEqual(len(neighbour), ITERATIONS * 10)
        self.assertEqual(harness.without_time(result.stdout),
                         [line for line in log if not NEIGHBOUR_LINE.match(line)])
        self.assertEqual(result.stderr, b"")

    def test_chinese_by_default(self):
        folder = self.example("chinese")
        status, terminal, _, _ = run_in_terminal(folder, ["--iterations", "4", "--step", "0.1"])
        self.assertEqual(status, 0, terminal)
        drawn = draws(terminal)
        self.assertGreaterEqual(len(drawn), 1)
        for text in drawn:
            self.assertTrue(DRAWN_ZH.fullmatch(text) or
                            text.endswith("  正在排第一个序列".encode("gbk")), text)
        self.assertTrue(drawn[-1].endswith("完成".encode("gbk")), drawn[-1])


class StripProgress(harness.ScratchTest):
    """The strip search's line: its phase, the best layout of all, the budget left."""

    def example(self, name):
        folder = self.subfolder(name)
        shutil.copy(os.path.join(harness.args().source, "examples", "SHAPES0.txt"), folder)
        return folder

    def check_strip_draws(self, drawn, log, budget=None, moves=None):
        """Every draw a strip progress line; exploring before compressing; the time (or moves)
        left only going down; the last draw done, with the log's last improvement."""
        self.assertGreaterEqual(len(drawn), 2, drawn)
        phases = []
        moves_done = []
        for text in drawn:
            if STRIP_START.fullmatch(text):
                self.assertEqual(phases, [], text)
                continue
            m = STRIP_DRAWN.fullmatch(text)
            self.assertIsNotNone(m, text)
            phases.append(m.group(3))
            if moves is not None:
                self.assertEqual(int(m.group(6)), moves, text)
                moves_done.append(int(m.group(5)))
            else:
                self.assertIsNone(m.group(4), text)
            left = m.group(11)
            if budget is not None and left.startswith(b"left ~"):
                minutes, seconds = left[len(b"left ~"):].split(b":")
                self.assertLessEqual(int(minutes) * 60 + int(seconds), budget, text)
        self.assertEqual(phases, sorted(phases, key=lambda p: p == b"compressing"), phases)
        self.assertIn(b"compressing", phases)
        self.assertEqual(moves_done, sorted(moves_done))
        last = STRIP_DRAWN.fullmatch(drawn[-1])
        self.assertEqual(last.group(11), b"done")
        improvements = [STRIP_LINE.fullmatch(line) for line in log if STRIP_LINE.fullmatch(line)]
        self.assertGreaterEqual(len(improvements), 1)
        self.assertEqual(last.group(7), improvements[-1].group(2))
        self.assertAlmostEqual(float(last.group(8)), float(improvements[-1].group(3)), places=2)

    def test_a_time_budget_in_a_terminal(self):
        folder = self.example("time")
        status, terminal, stdout, _ = run_in_terminal(
            folder, ["--search", "strip", "--time", "3", "--language", "en"])
        self.assertEqual(status, 0, terminal)
        self.assertRegex(terminal, rb"done *\n$")
        self.check_strip_draws(draws(terminal), stdout.split(b"\n"), budget=3)
        with open(os.path.join(folder, "Log.txt"), "rb") as f:
            self.assertNotIn(b"\r", f.read())

    def test_a_move_budget_under_mpiexec_changes_nothing_else(self):
        # Enough moves for the line to be drawn a few times (four a second): 4,000 moves ran in
        # about a quarter of a second and could end before the second draw.
        options = ["--search", "strip", "--moves", "30000", "--language", "en"]
        plain = harness.run(self.example("plain"), options, processes=2)
        self.assertEqual(plain.status, 0, plain.stderr)
        self.assertEqual(plain.stderr, b"")
        shown = harness.run(self.example("shown"), options + ["--progress"], processes=2)
        self.assertEqual(shown.status, 0, shown.stderr)
        self.check_strip_draws(draws(shown.stderr), shown.stdout.split(b"\n"), moves=30000)
        # the same search, the same drawing: the line only watches
        self.assertEqual(shown.file("Layout.dxf"), plain.file("Layout.dxf"))

    def test_chinese_by_default(self):
        folder = self.example("chinese")
        status, terminal, _, _ = run_in_terminal(folder, ["--search", "strip", "--time", "2"])
        self.assertEqual(status, 0, terminal)
        drawn = draws(terminal)
        self.assertGreaterEqual(len(drawn), 2)
        for text in drawn:
            self.assertTrue(STRIP_DRAWN_ZH.fullmatch(text) or
                            text.endswith("  正在排初始布局".encode("gbk")), text)
        self.assertTrue(drawn[-1].endswith("完成".encode("gbk")), drawn[-1])


if __name__ == "__main__":
    harness.main()
