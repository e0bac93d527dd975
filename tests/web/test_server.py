"""The web server alone, through its HTTP API: upload names that would leave the job folder, an
upload over the limit (chunked too), the token on an address other machines reach, bad drawings,
unknown options, part files and part lists, two jobs at once (queued, and side by side), the job
list's order, a job that crashes, stopping a job and the jobs kept over a restart."""

import http.client
import json
import os
import signal
import socket
import threading
import time
import unittest

import webharness as h

DRAWINGS = ["handmade/rounded_plate.dxf", "shapes0/shapes0_0_1.dxf", "shapes0/shapes0_1_1.dxf"]
SHEET = {"length": 200, "width": 40}


def drawings():
    return [(os.path.basename(d), h.read(h.drawing(d))) for d in DRAWINGS]


def post_job(server, files, options, headers=None):
    body, form_headers = h.form(files, options)
    form_headers.update(headers or {})
    return h.request(server.base + "/api/jobs", "POST", body, form_headers)


def started_job(server, seconds):
    """The id of a job of the drawings on SHEET with a time budget, once the server took it."""
    status, answer, _ = post_job(server, drawings(), {"sheet": SHEET, "time": seconds})
    assert status == 201, (status, answer)
    return json.loads(answer)["id"]


def job(server, job_id):
    status, body, _ = h.request(server.base + "/api/jobs/" + job_id)
    assert status == 200, (status, body)
    return json.loads(body)


def finished(server, job_id):
    state = job(server, job_id)
    return state if state["state"] not in ("queued", "running") else None


def post_without_body(server, path):
    """(status, body) of a POST that has no body and says so by sending neither Content-Length
    nor Transfer-Encoding, as curl -X POST does."""
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
    try:
        connection.putrequest("POST", path)
        connection.endheaders()
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def chunked(body):
    """The body as pieces of an iterator, which urllib sends chunked (no Content-Length)."""
    return iter([body[i:i + 65536] for i in range(0, len(body), 65536)])


def processes_naming(text):
    """Process ids whose command line holds `text`."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if text.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


class ServerAlone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not h.shared_dir():
            raise unittest.SkipTest("no ../shared instances")
        cls.folder = h.scratch()
        cls.jobs = os.path.join(cls.folder.name, "jobs")
        cls.server = h.Server(cls.jobs, "--max-upload", "1")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.folder.cleanup()

    def test_a_job_that_crashes_leaves_the_server_running(self):
        status, answer, _ = post_job(self.server, drawings(), {"sheet": SHEET, "time": 60})
        job_id = json.loads(answer)["id"]
        self.assertTrue(h.wait_for(lambda: job(self.server, job_id)["progress"], 60))
        for pid in processes_naming(os.path.join(self.jobs, job_id)):
            os.kill(pid, signal.SIGKILL)  # a crash no handler can soften
        state = h.wait_for(lambda: finished(self.server, job_id), 20)
        self.assertEqual(state["state"], "failed")
        self.assertIn("signal 9", " ".join(state["messages"]))
        self.assertEqual(h.request(self.server.base + "/api/jobs")[0], 200)
        # The next job runs as ever.
        status, answer, _ = post_job(self.server, drawings(), {"sheet": SHEET, "time": 0.5})
        state = h.wait_for(lambda: finished(self.server, json.loads(answer)["id"]), 60)
        self.assertEqual(state["state"], "done", state["messages"])

    def test_upload_names_that_leave_the_job_folder_are_refused(self):
        names = ["../escape.dxf", "../../escape.dxf", "/tmp/escape.dxf", "sub/../../escape.dxf",
                 "..\\escape.dxf", "..", ".hidden.dxf", "folder/plate.dxf", ""]
        before = sorted(os.listdir(self.jobs))
        for name in names:
            for path in ("/api/jobs", "/api/parts"):
                with self.subTest(name=name, path=path):
                    body, headers = h.form([(name, h.OPEN_DRAWING)], {"sheet": SHEET})
                    status, answer, _ = h.request(self.server.base + path, "POST", body, headers)
                    self.assertEqual(status, 400, answer)
                    self.assertIn("error", json.loads(answer))
        self.assertEqual(sorted(os.listdir(self.jobs)), before)
        for where in (self.folder.name, os.path.dirname(self.folder.name), "/tmp"):
            self.assertFalse(os.path.exists(os.path.join(where, "escape.dxf")), where)

    def test_an_upload_over_the_limit_is_refused(self):
        big = b"999\n" + b"x" * (3 << 19) + b"\n"  # 1.5 MB, over --max-upload 1
        # However the body is sent: with its length, or chunked, where no length is told first.
        for send_chunked in (False, True):
            for path in ("/api/jobs", "/api/parts", "/api/jobs/nosuchjob/stop"):
                with self.subTest(chunked=send_chunked, path=path):
                    body, headers = h.form([("big.dxf", big)], {"sheet": SHEET})
                    before = sorted(os.listdir(self.jobs))
                    status, answer, _ = h.request(self.server.base + path, "POST",
                                                  chunked(body) if send_chunked else body,
                                                  headers)
                    self.assertEqual(status, 413, answer)
                    self.assertIn("1 MB", json.loads(answer)["error"])
                    self.assertEqual(sorted(os.listdir(self.jobs)), before)
        # The server goes on, and a chunked upload within the limit is taken.
        status, _, _ = h.request(self.server.base + "/api/jobs")
        self.assertEqual(status, 200)
        body, headers = h.form(drawings(), {"sheet": SHEET, "time": 0.5})
        status, answer, _ = h.request(self.server.base + "/api/jobs", "POST", chunked(body),
                                      headers)
        self.assertEqual(status, 201, answer)
        state = h.wait_for(lambda: finished(self.server, json.loads(answer)["id"]), 60)
        self.assertEqual(state["state"], "done", state["messages"])

    def test_jobs_are_listed_oldest_first(self):
        # Several within one second: their ids sort by the second alone.
        mine = []
        for _ in range(5):
            status, answer, _ = post_job(self.server, [("open.dxf", h.OPEN_DRAWING)],
                                         {"sheet": SHEET})
            self.assertEqual(status, 201, answer)
            mine.append(json.loads(answer)["id"])
        status, answer, _ = h.request(self.server.base + "/api/jobs")
        listed = json.loads(answer)["jobs"]
        self.assertEqual([j["id"] for j in listed if j["id"] in mine], mine)
        created = [j["created"] for j in listed]
        self.assertEqual(created, sorted(created))

    def test_a_bad_drawing_gets_its_message_never_a_server_error(self):
        files = [("open.dxf", h.OPEN_DRAWING)] + drawings()[:1]
        body, headers = h.form(files, {})
        status, answer, _ = h.request(self.server.base + "/api/parts", "POST", body, headers)
        self.assertEqual(status, 200, answer)
        listing = {os.path.basename(d["file"]): d for d in json.loads(answer)["drawings"]}
        self.assertIn("open.dxf", listing["open.dxf"]["error"])
        self.assertEqual(listing["open.dxf"]["parts"], [])
        self.assertIsNone(listing["rounded_plate.dxf"]["error"])
        plate = listing["rounded_plate.dxf"]["parts"][0]
        self.assertEqual(plate["name"], "RoundedPlate")
        self.assertGreater(plate["area"], 0)
        # As a job: accepted, then failed with the reader's message.
        status, answer, _ = post_job(self.server, files, {"sheet": SHEET, "time": 1})
        self.assertEqual(status, 201, answer)
        state = h.wait_for(lambda: finished(self.server, json.loads(answer)["id"]), 60)
        self.assertEqual(state["state"], "failed")
        self.assertTrue(any("open.dxf" in m for m in state["messages"]), state["messages"])
        # Requests the API cannot take are told why, with 400.
        for files, options in [([], {"sheet": SHEET}), (drawings(), {}),
                               (drawings(), {"sheet": {"length": -1, "width": 5}}),
                               (drawings(), {"sheet": SHEET, "search": "fastest"}),
                               ([("notes.txt", b"hello\n")], {"sheet": SHEET})]:
            with self.subTest(options=options, files=[f[0] for f in files]):
                status, answer, _ = post_job(self.server, files, options)
                self.assertEqual(status, 400, answer)
                self.assertTrue(json.loads(answer)["error"])
        # An option the API does not know is refused by name: a misspelt one would be lost.
        for options, key in [({"sheet": SHEET, "spaceing": 2}, "spaceing"),
                             ({"sheet": dict(SHEET, widht=3)}, "widht")]:
            with self.subTest(key=key):
                status, answer, _ = post_job(self.server, drawings(), options)
                self.assertEqual(status, 400, answer)
                self.assertIn(f'"{key}"', json.loads(answer)["error"])
        body = b'--b\r\nContent-Disposition: form-data; name="options"\r\n\r\n{not json\r\n--b--\r\n'
        status, answer, _ = h.request(self.server.base + "/api/jobs", "POST", body,
                                      {"Content-Type": "multipart/form-data; boundary=b"})
        self.assertEqual(status, 400, answer)

    def test_a_part_file_and_a_part_list_with_its_drawings(self):
        part_file = (b"SheetLength: 30\nSheetWidth: 12\nSheetThickness 10\n\nPart\nName\nSquare\n"
                     b"PartNumOfSameType\n4\nOutLoop\n0,0\n5,0\n5,5\n0,5\nEndOutLoop\nEndPart\n")
        listed = b"SheetLength: 200\nSheetWidth: 40\nSheetThickness 10\n"
        plain = listed + b"rounded_plate.dxf\t2\nshapes0_0_1.dxf\n#FileEnd\n"
        plates = drawings()[:2]
        cases = [("part file", [("SHAPES0.txt", part_file)], 4, (30, 12)),
                 ("part list", [("job.lst", plain)] + plates, 3, (200, 40))]
        for what, files, count, sheet in cases:
            with self.subTest(what):
                body, headers = h.form(files, {})
                status, answer, _ = h.request(self.server.base + "/api/parts", "POST", body,
                                              headers)
                self.assertEqual(status, 200, answer)
                listing = json.loads(answer)
                self.assertEqual(listing["sheet"], {"length": sheet[0], "width": sheet[1]})
                self.assertEqual(sum(d["count"] * len(d["parts"]) for d in listing["drawings"]),
                                 count)
                status, answer, _ = post_job(self.server, files, {"time": 1})
                self.assertEqual(status, 201, answer)
                state = h.wait_for(lambda: finished(self.server, json.loads(answer)["id"]), 60)
                self.assertEqual(state["state"], "done", state["messages"])
                result = state["result"]
                self.assertEqual(result["sheet"], {"length": sheet[0], "width": sheet[1]})
                self.assertEqual(sum(len(s["parts"]) for s in result["sheets"]), count)
        # A list that names a drawing in a folder is refused: it could reach any file; and one
        # that names a drawing not uploaded with it, by that name, before any job is made.
        outside = listed + b"../../etc/rounded_plate.dxf\n#FileEnd\n"
        missing = listed + b"rounded_plate.dxf\t2\nother.dxf\n#FileEnd\n"
        before = sorted(os.listdir(self.jobs))
        for content, said in [(outside, "folder"), (missing, '"other.dxf"')]:
            for path in ("/api/parts", "/api/jobs"):
                with self.subTest(said=said, path=path):
                    status, answer, _ = h.request(self.server.base + path, "POST",
                                                  *h.form([("job.lst", content)] + plates, {}))
                    self.assertEqual(status, 400, answer)
                    self.assertIn(said, json.loads(answer)["error"])
        self.assertEqual(sorted(os.listdir(self.jobs)), before)

    def test_two_jobs_at_once(self):
        ids = [None, None]

        def post(k):
            status, answer, _ = post_job(self.server, drawings(),
                                         {"sheet": SHEET, "time": 2, "rotations": 2, "seed": k + 1})
            self.assertEqual(status, 201, answer)
            ids[k] = json.loads(answer)["id"]

        threads = [threading.Thread(target=post, args=(k,)) for k in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertNotEqual(ids[0], ids[1])
        # One runs, the other waits its turn.
        states = h.wait_for(lambda: (lambda s: s if "running" in s else None)(
            sorted(job(self.server, i)["state"] for i in ids)), 30, 0.05)
        self.assertEqual(states, ["queued", "running"])
        for job_id in ids:
            state = h.wait_for(lambda: finished(self.server, job_id), 60)
            self.assertEqual(state["state"], "done", state["messages"])
            self.assertEqual(state["result"]["search"]["strategy"], "strip")
            status, result, _ = h.request(
                f"{self.server.base}/api/jobs/{job_id}/files/result.json")
            self.assertEqual(status, 200)
            path = os.path.join(self.folder.name, job_id + ".json")
            with open(path, "wb") as f:
                f.write(result)
            passed, output = h.check_layout(path)
            self.assertTrue(passed, output)
            for name in ("layout.dxf", "layout-polylines.dxf", "layout.svg"):
                status, content, _ = h.request(
                    f"{self.server.base}/api/jobs/{job_id}/files/{name}")
                self.assertEqual(status, 200, name)
                self.assertTrue(content, name)
        a, b = (job(self.server, i) for i in ids)
        first, second = sorted([a, b], key=lambda j: j["started"])
        self.assertGreaterEqual(second["started"], first["finished"] - 0.01)
        self.assertEqual(len(ids), len(set(ids)))

    def test_stopping_a_job(self):
        # On two processes: the launcher and every process it started must go.
        with h.scratch() as folder:
            jobs = os.path.join(folder, "jobs")
            server = h.Server(jobs, "--processes", "2")
            try:
                job_id = started_job(server, 120)
                self.assertTrue(h.wait_for(lambda: job(server, job_id)["progress"], 60))
                self.assertGreaterEqual(len(processes_naming(os.path.join(jobs, job_id))), 2)
                # Without a body, as a plain `curl -X POST` sends it.
                status, answer = post_without_body(server, f"/api/jobs/{job_id}/stop")
                self.assertEqual(status, 200, answer)
                state = h.wait_for(lambda: finished(server, job_id), 10)
                self.assertEqual(state["state"], "stopped")
                self.assertEqual(processes_naming(os.path.join(jobs, job_id)), [])
                status, _, _ = h.request(f"{server.base}/api/jobs/nosuchjob/stop", "POST", b"")
                self.assertEqual(status, 404)
            finally:
                server.stop()


class Parallel(unittest.TestCase):
    def test_two_jobs_side_by_side(self):
        if not h.shared_dir():
            self.skipTest("no ../shared instances")
        with h.scratch() as folder:
            server = h.Server(os.path.join(folder, "jobs"), "--parallel", "2")
            try:
                ids = [started_job(server, 3) for _ in range(2)]
                both = h.wait_for(lambda: all(job(server, i)["state"] == "running" for i in ids),
                                  30, 0.05)
                self.assertTrue(both, [job(server, i)["state"] for i in ids])
                for job_id in ids:
                    state = h.wait_for(lambda: finished(server, job_id), 60)
                    self.assertEqual(state["state"], "done", state["messages"])
            finally:
                server.stop()


class Restart(unittest.TestCase):
    def test_a_killed_server_takes_its_jobs_with_it(self):
        with h.scratch() as folder:
            jobs = os.path.join(folder, "jobs")
            server = h.Server(jobs)
            try:
                job_id = started_job(server, 120)
                self.assertTrue(h.wait_for(lambda: job(server, job_id)["progress"], 60))
                self.assertTrue(processes_naming(os.path.join(jobs, job_id)))
                server.process.kill()  # no handler of the server's runs
                server.process.wait()
                # mpiexec and every process of the job end, long before the job's own 120 s.
                self.assertTrue(h.wait_for(
                    lambda: not processes_naming(os.path.join(jobs, job_id)), 20),
                    processes_naming(os.path.join(jobs, job_id)))
            finally:
                server.stop()

    def test_jobs_are_listed_again_after_a_restart(self):
        if not h.shared_dir():
            self.skipTest("no ../shared instances")
        with h.scratch() as folder:
            jobs = os.path.join(folder, "jobs")
            server = h.Server(jobs)
            try:
                job_id = started_job(server, 1)
                done = h.wait_for(lambda: finished(server, job_id), 60)
                self.assertEqual(done["state"], "done")
            finally:
                self.assertEqual(server.stop(), 0)
            server = h.Server(jobs)
            try:
                status, answer, _ = h.request(server.base + "/api/jobs")
                listed = {j["id"]: j for j in json.loads(answer)["jobs"]}
                self.assertEqual(listed[job_id]["state"], "done")
                self.assertEqual(listed[job_id]["efficiency"], done["result"]["efficiency"])
                self.assertEqual(job(server, job_id)["result"], done["result"])
            finally:
                server.stop()


def other_loopback_address():
    """A loopback address other than 127.0.0.1 that takes connections, else None."""
    probe = socket.socket()
    try:
        probe.bind(("127.0.0.2", 0))
        return "127.0.0.2"
    except OSError:
        return None
    finally:
        probe.close()


class Token(unittest.TestCase):
    def test_an_address_other_machines_reach_needs_the_token(self):
        address = other_loopback_address()
        if address is None:
            self.skipTest("no second local address to connect through")
        with h.scratch() as folder:
            server = h.Server(os.path.join(folder, "jobs"), "--host", "0.0.0.0")
            try:
                self.assertTrue(server.token and len(server.token) >= 32, server.url)
                base = f"http://{address}:{server.port}"
                body, headers = h.form(drawings(), {"sheet": SHEET})
                asks = [("GET", "/", None, {}), ("GET", "/app.js", None, {}),
                        ("GET", "/api/jobs", None, {}), ("POST", "/api/jobs", body, headers),
                        ("POST", "/api/parts", body, headers)]
                for method, path, data, head in asks:
                    with self.subTest(path=path, method=method):
                        status, answer, _ = h.request(base + path, method, data, head)
                        self.assertEqual(status, 401)
                        self.assertIn("token", json.loads(answer)["error"])
                        wrong = dict(head, Authorization="Bearer " + "0" * len(server.token))
                        status, _, _ = h.request(base + path + "?token=nope", method, data, wrong)
                        self.assertEqual(status, 401)
                self.assertEqual(os.listdir(os.path.join(folder, "jobs")), [])
                status, page, _ = h.request(base + "/?token=" + server.token)
                self.assertEqual(status, 200)
                self.assertIn(b"sheetnest", page)
                # The page's own files are fetched with the token its links carry.
                for name in ("app.js", "style.css"):
                    link = f'"{name}?token={server.token}"'.encode()
                    self.assertIn(link, page)
                    status, _, _ = h.request(base + "/" + link.decode().strip('"'))
                    self.assertEqual(status, 200, name)
                for scheme in ("Bearer ", "bearer "):
                    status, _, _ = h.request(base + "/api/jobs",
                                             headers={"Authorization": scheme + server.token})
                    self.assertEqual(status, 200, scheme)
            finally:
                server.stop()

    def test_requests_of_another_sites_page_are_refused(self):
        with h.scratch() as folder:
            server = h.Server(os.path.join(folder, "jobs"))
            try:
                body, headers = h.form([("open.dxf", h.OPEN_DRAWING)], {"sheet": SHEET})
                cases = [("another origin", {"Origin": "http://evil.example"}, 403),
                         ("another origin on this port",
                          {"Origin": f"http://evil.example:{server.port}"}, 403),
                         ("a name of another site", {"Host": f"evil.example:{server.port}"}, 403),
                         ("this page", {"Origin": server.base}, 201),
                         ("no origin", {}, 201)]
                for what, extra, expected in cases:
                    with self.subTest(what):
                        status, answer, _ = h.request(server.base + "/api/jobs", "POST", body,
                                                      dict(headers, **extra))
                        self.assertEqual(status, expected, answer)
                self.assertEqual(len(os.listdir(os.path.join(folder, "jobs"))), 2)
                status, _, _ = h.request(server.base + "/", headers={"Host": "localhost"})
                self.assertEqual(status, 200)
            finally:
                server.stop()

    def test_this_machine_alone_needs_no_token(self):
        with h.scratch() as folder:
            server = h.Server(os.path.join(folder, "jobs"))
            try:
                self.assertIsNone(server.token)
                self.assertTrue(server.base.startswith("http://127.0.0.1:"))
                status, _, _ = h.request(server.base + "/api/jobs")
                self.assertEqual(status, 200)
            finally:
                server.stop()


if __name__ == "__main__":
    h.main()
