"""Faults on one process of a job of three: the whole job must end, in time, with a non-zero
status and the message of the fault. Every job here runs on 3 processes and gets 60 seconds."""

import json
import os
import socket
import stat
import signal
import subprocess
import threading
import time
import unittest

import harness

TIMEOUT = 60
# What a job ended by MPI_Abort (or a process that died) shows.
BANNERS = (b"MPI_Abort", b"BAD TERMINATION", b"application called", b"=====")
HEADER = "SheetLength: 60\nSheetWidth: 30\nSheetThickness 10\n"


def block(name, count, outer):
    lines = ["Part", "Name", name, "PartNumOfSameType", str(count), "OutLoop", *outer,
             "EndOutLoop", "EndPart"]
    return "\n".join(lines) + "\n"


SQUARES = (HEADER + block("Sq", 2, ["0,0", "4,0", "4,4", "0,4"]) +
           block("Bar", 2, ["0,0", "6,0", "6,2", "0,2"]))
TRUNCATED = HEADER + "Part\nName\nCut\nOutLoop\n0,0\n4,0\n"


class Job:
    def __init__(self, status, stdout, stderr, left_running=False):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.left_running = left_running  # a process of the job outlived the launcher


def group_alive(group):
    try:
        os.killpg(group, 0)
        return True
    except ProcessLookupError:
        return False


def run_job(folder, groups):
    """Runs one MPI job in `folder`: `groups` is a list of (processes, options), one program
    start each (MPMD form when there are several). Fails the test when the job has not ended
    within TIMEOUT seconds, after killing what is left of it. The job has a process group of its
    own; a process of it still running two seconds after the launcher has ended is noted (and
    killed)."""
    a = harness.args()
    command = [a.mpiexec]
    for i, (processes, options) in enumerate(groups):
        if i > 0:
            command.append(":")
        command += ["-n", str(processes), a.program, *options]
    env = dict(os.environ, LC_ALL="C")
    process = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                               start_new_session=True)
    try:
        stdout, stderr = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise AssertionError(f"the job {command} had not ended after {TIMEOUT} s")
    left_running = False
    for _ in range(20):
        left_running = group_alive(process.pid)
        if not left_running:
            break
        time.sleep(0.1)
    if left_running:
        os.killpg(process.pid, signal.SIGKILL)
    return Job(process.returncode, stdout, stderr, left_running)


class Faults(harness.ScratchTest):
    def setUp(self):
        super().setUp()
        self.write(self.folder, "good.txt", SQUARES)
        self.write(self.folder, "bad.txt", TRUNCATED)

    def assertEndsWith(self, job, message, alone=False):
        """The job failed with `message`, told once; unless one process met the fault `alone`,
        it ended without an MPI abort."""
        self.assertNotEqual(job.status, 0, job.stderr)
        self.assertIn(message, job.stderr)
        self.assertEqual((job.stdout + job.stderr).count(message), 1, job.stderr)
        if not alone:
            self.assertEqual(job.status, 1, job.stderr)
            for banner in BANNERS:
                self.assertNotIn(banner, job.stderr + job.stdout)

    def test_part_file_missing_on_one_process(self):
        # Told once, by the process that met it, naming itself and its host.
        job = run_job(self.folder, [(2, ["--input", "good.txt"]), (1, ["--input", "missing.txt"])])
        self.assertEndsWith(job, f"第2号进程(主机{socket.gethostname()}): 零件数据文件读取失败!"
                            .encode("gbk"))
        job = run_job(self.folder, [(1, ["--input", "good.txt", "--language", "en"]),
                                    (2, ["--input", "missing.txt", "--language", "en"])])
        self.assertEndsWith(job, f'process 1 on host {socket.gethostname()} and 1 other(s): '
                                 f'cannot read the part file "missing.txt"'.encode())

    def test_part_file_missing_on_the_master(self):
        job = run_job(self.folder, [(1, ["--input", "missing.txt"]), (2, ["--input", "good.txt"])])
        self.assertEndsWith(job, "零件数据文件读取失败!".encode("gbk"))

    def test_bad_part_file_on_process_1(self):
        job = run_job(self.folder, [(1, ["--input", "good.txt"]), (1, ["--input", "bad.txt"]),
                                    (1, ["--input", "good.txt"])])
        self.assertEndsWith(job, '零件数据文件"bad.txt"意外结束: 第7行的OutLoop段缺少EndOutLoop!'
                            .encode("gbk"))

    def test_log_that_cannot_be_opened(self):
        job = run_job(self.folder, [(3, ["--input", "good.txt", "--log", "missing/Log.txt"])])
        self.assertEndsWith(job, b'report2 file open error! "missing/Log.txt": No such file or '
                                 b'directory\n')
        self.assertFalse(os.path.exists(os.path.join(self.folder, "Layout.dxf")))

    def test_drawing_that_cannot_be_written(self):
        job = run_job(self.folder, [(3, ["--input", "good.txt", "--iterations", "2",
                                         "--layout", "missing/Layout.dxf"])])
        self.assertEndsWith(job, 'Warning! 排样文件输出失败! "missing/Layout.dxf": No such file or '
                            'directory\n'.encode("gbk"))
        # the report up to the drawing was written
        self.assertIn("排样图Layout.dxf请用AutoCAD打开。".encode("gbk"), job.stdout)

    def test_failed_drawing_write_keeps_the_previous_drawing(self):
        first = run_job(self.folder, [(3, ["--input", "good.txt", "--iterations", "1"])])
        self.assertEqual(first.status, 0, first.stderr)
        self.assertEqual([n for n in os.listdir(self.folder) if ".tmp" in n], [])
        with open(os.path.join(self.folder, "Layout.dxf"), "rb") as f:
            before = f.read()
        # A drawing whose name leaves no room for the temporary file's suffix (".tmp" and the
        # process id) in a file name of at most 255 bytes: the drawing itself can be there, but
        # the temporary file beside it cannot be made, not even by root.
        long_name = "L" * 247 + ".dxf"
        self.write(self.folder, long_name, before)
        second = run_job(self.folder, [(3, ["--input", "good.txt", "--iterations", "1",
                                            "--layout", long_name])])
        self.assertEndsWith(second, "Warning! 排样文件输出失败!".encode("gbk"))
        with open(os.path.join(self.folder, long_name), "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual([n for n in os.listdir(self.folder) if ".tmp" in n], [])

    def test_outputs_on_links_pipes_and_devices_are_written_where_they_point(self):
        # A link keeps being a link (the file it names takes the result), a pipe's reader gets
        # the result, and a device is written in place, never replaced by a plain file.
        folder = self.folder
        os.symlink("target.json", os.path.join(folder, "link.json"))
        self.write(folder, "target.json", "old")
        fifo = os.path.join(folder, "pipe.json")
        os.mkfifo(fifo)
        got = []
        reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()),
                                  daemon=True)
        reader.start()
        job = run_job(folder, [(2, ["--input", "good.txt", "--iterations", "1", "--json",
                                    "link.json", "--svg", "pipe.json"])])
        reader.join(timeout=60)
        self.assertEqual(job.status, 0, job.stderr)
        self.assertTrue(os.path.islink(os.path.join(folder, "link.json")))
        with open(os.path.join(folder, "target.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["program"], "sheetnest")
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertEqual(len(got), 1)
        self.assertTrue(got[0].startswith(b"<svg") or b"<svg" in got[0][:200], got[0][:80])
        # A full device of the test's own (as root only): the reason is told, the node stays.
        full = os.path.join(folder, "full")
        try:
            os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        except (PermissionError, OSError):
            return
        job = run_job(folder, [(1, ["--input", "good.txt", "--iterations", "1", "--json",
                                    "full"])])
        self.assertEndsWith(job, "结果文件输出失败!".encode("gbk"))
        self.assertTrue(stat.S_ISCHR(os.lstat(full).st_mode))

    def test_a_snapshot_or_progress_that_cannot_be_written_is_told_and_the_run_goes_on(self):
        job = run_job(self.folder, [(2, ["--input", "good.txt", "--iterations", "2",
                                         "--snapshot", "missing/s.json", "--progress-file",
                                         "missing/p.jsonl", "--json", "result.json"])])
        self.assertEqual(job.status, 0, job.stderr)
        for told in ('排样快照输出失败! "missing/s.json"', '进度文件输出失败! "missing/p.jsonl"'):
            self.assertEqual(job.stderr.count(told.encode("gbk")), 1, job.stderr)
        for banner in BANNERS:
            self.assertNotIn(banner, job.stderr + job.stdout)
        self.assertTrue(os.path.exists(os.path.join(self.folder, "result.json")))
        self.assertTrue(os.path.exists(os.path.join(self.folder, "Layout.dxf")))

    def test_a_part_listing_that_cannot_be_written(self):
        job = run_job(self.folder, [(2, ["--input", "good.txt", "--list-parts",
                                         "missing/parts.json"])])
        self.assertEndsWith(job, '零件清单输出失败! "missing/parts.json"'.encode("gbk"))

    def test_processes_that_read_different_jobs(self):
        # A part file that differs on one host, or other search options on some processes: the
        # search would hang or end in an MPI error. Every process that differs says so.
        other = SQUARES.replace("PartNumOfSameType\n2", "PartNumOfSameType\n3", 1)
        self.write(self.folder, "other.txt", other)
        cases = [
            ([(2, ["--input", "good.txt"]), (1, ["--input", "other.txt"])], [2]),
            ([(1, ["--input", "good.txt", "--iterations", "2"]), (2, ["--input", "good.txt"])],
             [1, 2]),
            ([(2, ["--input", "good.txt"]), (1, ["--input", "good.txt", "--neighbours", "4"])],
             [2]),
        ]
        for groups, differing in cases:
            with self.subTest(groups=groups):
                job = run_job(self.folder, groups)
                for rank in differing:
                    self.assertEndsWith(job, f"第{rank}号进程读到的零件数据或运行参数与0号进程不同!"
                                        .encode("gbk"))
                self.assertNotIn("第0号进程".encode("gbk"), job.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "Log.txt")))

    def test_bad_command_line_on_one_process(self):
        # The process with the bad option stops; the others must not wait for it.
        for groups in ([(1, ["--input", "good.txt", "--step", "0"]), (2, ["--input", "good.txt"])],
                       [(2, ["--input", "good.txt"]), (1, ["--input", "good.txt", "--step", "0"])]):
            with self.subTest(groups=groups):
                job = run_job(self.folder, groups)
                self.assertEndsWith(job, 'sheetnest: 选项--step的数值"0"无效'.encode("gbk"))

    def test_warnings_of_every_process_stay_whole_lines(self):
        # A negative sheet size is warned about on every process, at the same moment.
        self.write(self.folder, "negative.txt",
                   SQUARES.replace("SheetWidth: 30", "SheetWidth: -30"))
        warning = "Warning! 板数据错误!".encode("gbk")
        for attempt in range(3):
            job = run_job(self.folder, [(3, ["--input", "negative.txt", "--iterations", "1"])])
            # no part fits on such a sheet: the master also warns of the parts left off
            self.assertEqual(job.status, 2, job.stderr)
            lines = job.stderr.split(b"\n")
            self.assertEqual(lines[-1], b"")
            # every process meets it, the master tells it: once per job
            self.assertEqual(lines.count(warning), 1)
            for line in lines[:-1]:
                self.assertTrue(line.startswith(b"Warning! "), line)
                self.assertEqual(line.count(b"Warning!"), 1, line)

    def test_message_survives_the_abort_every_time(self):
        # The launcher stops forwarding output when it learns of the abort; the message written
        # just before it was lost in about one run in four.
        for attempt in range(10):
            job = run_job(self.folder, [(3, ["--input", "missing.txt"])])
            self.assertEndsWith(job, "零件数据文件读取失败!".encode("gbk"))

def ranks_of_job(launcher):
    """The program's processes started by the launcher `launcher` (through its proxy), by their
    MPI rank."""
    parents = {}
    programs = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() != "sheetnest":
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                programs[int(entry)] = f.read().split(b"\0")
        except OSError:
            continue
    ranks = {}
    for pid, environment in programs.items():
        ancestor = parents.get(pid)
        for _ in range(4):
            if ancestor == launcher or ancestor is None:
                break
            ancestor = parents.get(ancestor)
        if ancestor != launcher:
            continue
        for variable in environment:
            if variable.startswith(b"PMI_RANK="):
                ranks[int(variable[9:])] = pid
    return ranks


class DyingProcess(harness.ScratchTest):
    """A process that dies in the middle of a job: the whole job ends within seconds."""

    def run_and_kill(self, sig, language):
        """Standard output and error of a job of three whose process 2 gets `sig`."""
        self.write(self.folder, "many.txt", many_types())
        # The log of a run before in this folder must not pass for this run's.
        log = os.path.join(self.folder, "Log.txt")
        if os.path.exists(log):
            os.remove(log)
        a = harness.args()
        command = [a.mpiexec, "-n", "3", a.program, "--input", "many.txt", "--iterations",
                   "100000", "--language", language]
        process = subprocess.Popen(command, cwd=self.folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=dict(os.environ, LC_ALL="C.UTF-8"), start_new_session=True)
        try:
            ranks = {}
            deadline = time.monotonic() + 20
            while len(ranks) < 3 and time.monotonic() < deadline:
                time.sleep(0.2)
                ranks = ranks_of_job(process.pid)
            self.assertEqual(sorted(ranks), [0, 1, 2])
            # The signal must come once every process is in the search, not while MPI still
            # starts (a busy machine may take seconds there): the log grows only then.
            while time.monotonic() < deadline and not (os.path.exists(log) and
                                                       os.path.getsize(log) > 0):
                time.sleep(0.05)
            time.sleep(0.2)
            os.kill(ranks[2], sig)
            killed = time.monotonic()
            stdout, stderr = process.communicate(timeout=TIMEOUT)
            self.assertLess(time.monotonic() - killed, 10)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.communicate()
        self.assertNotEqual(process.returncode, 0)
        return stdout + stderr

    def test_a_process_that_crashes_names_itself_and_its_host(self):
        host = socket.gethostname()
        stderr = self.run_and_kill(signal.SIGSEGV, "zh")
        self.assertIn(f"第2号进程(主机{host})因信号11意外终止!".encode(), stderr)
        stderr = self.run_and_kill(signal.SIGBUS, "en")
        self.assertIn(f"process 2 on host {host} died of signal {int(signal.SIGBUS)}".encode(),
                      stderr)

    def test_a_process_that_is_killed_ends_the_job(self):
        # No word can come from a process killed outright; the launcher names it and its host.
        stderr = self.run_and_kill(signal.SIGKILL, "en")
        self.assertIn(b"RUNNING AT " + socket.gethostname().encode(), stderr)


def many_types():
    """Ten part types of one copy each: the search goes on for every iteration asked for, and
    1000 iterations write some 670 KB of log, far more than a pipe holds."""
    text = HEADER
    for i in range(10):
        width, height = 2 + i * 0.5, 1 + i % 4
        text += block(f"P{i}", 1, ["0,0", f"{width},0", f"{width},{height}", f"0,{height}"])
    return text


class LogFaults(harness.ScratchTest):
    """A log that cannot take the report: every such job ends within seconds, with status 1, one
    line naming the log and the reason on standard error, no process left running, and no
    drawing written as if the run had succeeded."""

    OPTIONS = ["--input", "many.txt", "--iterations", "1000", "--encoding", "utf-8"]

    def setUp(self):
        super().setUp()
        self.write(self.folder, "many.txt", many_types())
        self.fifo = os.path.join(self.folder, "log.fifo")
        os.mkfifo(self.fifo)

    def assertLogFailure(self, job, message):
        self.assertEqual(job.status, 1, job.stderr)
        self.assertIn(message, job.stderr)
        self.assertEqual(job.stderr.count(message), 1, job.stderr)
        for banner in BANNERS:
            self.assertNotIn(banner, job.stderr + job.stdout)
        self.assertFalse(job.left_running)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "Layout.dxf")))

    def test_logs_that_fail_at_once(self):
        os.makedirs(os.path.join(self.folder, "folder"))
        cases = [
            # the run ended with status 0 and an empty log
            ("/dev/full", b'report2 file write error! "/dev/full": No space left on device\n'),
            # the master waited in its open for a reader, every other process in a collective
            ("log.fifo", 'report2 file open error! "log.fifo": No such device or address(没有进程'
                         '读取该管道)\n'.encode()),
            ("folder", b'report2 file open error! "folder": Is a directory\n'),
        ]
        for log, message in cases:
            with self.subTest(log=log):
                job = run_job(self.folder, [(3, self.OPTIONS + ["--log", log])])
                self.assertLogFailure(job, message)

    def reader(self, take):
        """Opens the pipe for reading, then in a thread takes `take` bytes and goes away (or,
        with `take` None, takes nothing and stays until the test ends)."""
        fd = os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
        if take is None:
            self.addCleanup(os.close, fd)
            return

        def run():
            taken = b""
            deadline = time.monotonic() + TIMEOUT
            while len(taken) < take and time.monotonic() < deadline:
                try:
                    taken += os.read(fd, take - len(taken))
                except BlockingIOError:
                    time.sleep(0.01)
            os.close(fd)

        thread = threading.Thread(target=run)
        thread.start()
        self.addCleanup(thread.join)

    def test_a_pipe_reader_that_goes_away(self):
        # The master died of SIGPIPE without a word.
        self.reader(take=1000)
        job = run_job(self.folder, [(3, self.OPTIONS + ["--log", "log.fifo"])])
        self.assertLogFailure(job, b'report2 file write error! "log.fifo": Broken pipe\n')

    def test_a_pipe_reader_that_takes_nothing(self):
        # Once the pipe was full, the master waited in its write for ever.
        self.reader(take=None)
        started = time.monotonic()
        job = run_job(self.folder, [(3, self.OPTIONS + ["--log", "log.fifo"])])
        self.assertLogFailure(job, 'report2 file write error! "log.fifo": 管道的读取方已10秒没有读取\n'
                              .encode())
        self.assertGreaterEqual(time.monotonic() - started, 10)

    def test_a_console_reader_that_goes_away(self):
        # One process started without mpiexec writes the report to the pipe itself.
        read_end, write_end = os.pipe()
        os.close(read_end)
        completed = subprocess.run([harness.args().program, *self.OPTIONS], cwd=self.folder,
                                   stdin=subprocess.DEVNULL, stdout=write_end,
                                   stderr=subprocess.PIPE, timeout=TIMEOUT,
                                   env=dict(os.environ, LC_ALL="C"))
        os.close(write_end)
        self.assertEqual(completed.returncode, 1, completed.stderr)
        self.assertIn(b"report2 console write error! standard output: Broken pipe\n",
                      completed.stderr)


if __name__ == "__main__":
    harness.main()
