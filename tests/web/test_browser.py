"""The web app end to end in a real headless browser (Debian's chromium, chromedriver and
selenium, started here): three drawings dropped on the page, a sheet set, an 8 s strip search
started, the layout drawn and the figures moving while it runs, the DXF and the JSON downloaded
(the JSON passes layout_check.py --all-placed); a bad drawing shows its message, a job is
stopped, and the finished job is still listed after the server starts anew. On an address that
needs the token, the page opened through its URL loads its style sheet and script and uses the API.

With --screenshots DIR (or SHEETNEST_SCREENSHOTS=DIR) the page is saved there while the job runs
and once it is done (web-running.png, web-finished.png)."""

import json
import os
import shutil
import tempfile
import time
import unittest

import webharness as h

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
DRAWINGS = ["handmade/rounded_plate.dxf", "shapes0/shapes0_0_1.dxf", "shapes0/shapes0_1_1.dxf"]

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:  # the test is skipped below
    webdriver = None


def browser(downloads, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ["--headless", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-dev-shm-usage", "--window-size=1400,1000",
                     "--user-data-dir=" + profile]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses to run as root
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


class Browser(unittest.TestCase):
    def setUp(self):
        if webdriver is None or not os.path.exists(CHROMIUM) or not os.path.exists(CHROMEDRIVER):
            self.skipTest("no chromium, chromedriver or selenium (scripts/setup installs them)")
        if not h.shared_dir():
            self.skipTest("no ../shared instances")
        self.folder = tempfile.mkdtemp(prefix="sheetnest-browser-")
        self.jobs = os.path.join(self.folder, "jobs")
        self.downloads = os.path.join(self.folder, "downloads")
        os.makedirs(self.downloads)
        self.server = h.Server(self.jobs)
        self.driver = browser(self.downloads, os.path.join(self.folder, "profile"))

    def tearDown(self):
        self.driver.quit()
        self.server.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def find(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def set_value(self, element_id, value):
        field = self.driver.find_element(By.ID, element_id)
        field.clear()
        field.send_keys(str(value))

    def screenshot(self, name):
        if h.args().screenshots:
            os.makedirs(h.args().screenshots, exist_ok=True)
            self.driver.execute_script("window.scrollTo(0, 0)")
            self.driver.save_screenshot(os.path.join(h.args().screenshots, name))

    def wait(self, predicate, timeout, what):
        value = h.wait_for(predicate, timeout, 0.1)
        self.assertTrue(value, "waited in vain for " + what)
        return value

    def test_drop_nest_watch_download_stop_restart(self):
        d = self.driver
        d.set_window_size(1400, 1160)
        d.get(self.server.url)
        self.wait(lambda: "sheetnest" in d.title, 10, "the page")
        upload = d.find_element(By.ID, "files")

        # A bad drawing shows the reader's message against it, and is taken out again.
        bad = os.path.join(self.folder, "open.dxf")
        with open(bad, "wb") as f:
            f.write(h.OPEN_DRAWING)
        upload.send_keys(bad)
        message = self.wait(lambda: [e.text for e in self.find("td.drawing-error")], 20,
                            "the bad drawing's message")
        self.assertIn("open.dxf", message[0])
        self.find('tr.drawing[data-file="open.dxf"] button.remove')[0].click()
        self.wait(lambda: not self.find('tr.drawing[data-file="open.dxf"]'), 10, "its removal")

        # Three drawings dropped on the drop zone: a row for each, with its part, preview and
        # net area. The browser reads them from disk through a file field the test adds, and
        # they reach the page in a drop event, as from a file manager.
        d.execute_script("const i = document.createElement('input'); i.type = 'file';"
                         "i.multiple = true; i.id = 'test-source'; document.body.appendChild(i);")
        d.find_element(By.ID, "test-source").send_keys("\n".join(h.drawing(p) for p in DRAWINGS))
        d.execute_script("const t = new DataTransfer();"
                         "for (const f of document.getElementById('test-source').files) t.items.add(f);"
                         "document.getElementById('drop').dispatchEvent("
                         "new DragEvent('drop', {dataTransfer: t, bubbles: true, cancelable: true}));"
                         "document.getElementById('test-source').remove();")
        self.wait(lambda: len(self.find("tr.part-row")) == 3, 20, "three parts in the table")
        self.assertEqual(len(self.find("tr.part-row svg.preview path")), 3)
        self.assertFalse(self.find("td.drawing-error"))
        areas = [float(e.text) for e in self.find("tr.part-row td.num")]
        self.assertTrue(all(a > 0 for a in areas), areas)
        count = self.find('input.count[data-file="rounded_plate.dxf"]')[0]
        count.clear()
        count.send_keys("3")

        # The sheet and an 8 s strip search: long enough that the figures are seen moving for a
        # few seconds after the first layout is drawn, even when the machine is busy and the
        # job starts late.
        self.set_value("sheet-length", 200)
        self.set_value("sheet-width", 40)
        self.set_value("time", 8)
        # Processes that work together: the job's options carry them (one process here, so the
        # run itself works alone).
        self.set_value("team", 2)
        self.set_value("team-groups", 2)
        self.set_value("arc-tolerance", 0.05)
        d.find_element(By.ID, "start").click()
        self.wait(lambda: self.text("state") == "running", 20, "the job to run")
        self.wait(lambda: self.find("#layout svg path.part"), 10, "the layout drawn")
        seen = set()
        remaining = []
        while self.text("state") == "running" and len(seen) < 3:
            seen.add(self.text("elapsed"))
            remaining.append(self.text("remaining"))
            time.sleep(0.2)
        self.assertGreaterEqual(len(seen), 3, "the elapsed time did not move: " + str(seen))
        self.assertNotEqual(remaining[0], remaining[-1])
        self.assertRegex(self.text("efficiency"), r"^\d+\.\d\d %$")
        self.screenshot("web-running.png")

        self.wait(lambda: self.text("state") == "done", 30, "the job to end")
        self.wait(lambda: self.find("#downloads a"), 10, "the downloads")
        self.assertEqual(len(self.find("#layout svg path.part")), 5)
        self.assertEqual(self.text("remaining"), "-")
        self.screenshot("web-finished.png")

        # The DXF and the JSON, downloaded through the page's links.
        for name in ("layout.dxf", "result.json"):
            self.find(f'#downloads a[data-file="{name}"]')[0].click()
        path = lambda n: os.path.join(self.downloads, n)
        self.wait(lambda: all(os.path.exists(path(n)) for n in ("layout.dxf", "result.json")),
                  20, "the downloads")
        with open(path("result.json"), encoding="utf-8") as f:
            result = json.load(f)
        self.assertEqual(result["search"]["strategy"], "strip")
        self.assertEqual(sum(len(s["parts"]) for s in result["sheets"]), 5)
        self.assertAlmostEqual(float(self.text("efficiency").split()[0]),
                               100 * result["efficiency"], places=2)
        passed, output = h.check_layout(path("result.json"))
        self.assertTrue(passed, output)
        with open(path("layout.dxf"), "rb") as f:
            drawing = f.read()
        self.assertEqual(drawing.split()[:4], [b"0", b"SECTION", b"2", b"ENTITIES"])
        self.assertIn(b"RoundedPlate", drawing)
        done_id = self.find("#jobs tbody tr")[0].get_attribute("data-id")
        status, body, _ = h.request(self.server.base + "/api/jobs/" + done_id)
        self.assertEqual(status, 200, body)
        options = json.loads(body)["options"]
        self.assertEqual((options["team"], options["team_groups"], options["search"],
                          options["arc_tolerance"]), (2, 2, "strip", 0.05), options)
        # An empty team field leaves the team to the program (its choice by the process count);
        # the groups still go with the job. An empty arc tolerance leaves the program's chords.
        self.find("#team")[0].clear()
        self.find("#arc-tolerance")[0].clear()

        # A second job, stopped from the page.
        self.set_value("time", 60)
        d.find_element(By.ID, "start").click()
        self.wait(lambda: self.text("state") == "running", 20, "the second job to run")
        d.find_element(By.ID, "stop").click()
        self.wait(lambda: self.text("state") == "stopped", 15, "the job to stop")
        stopped_id = self.find("#jobs tbody tr")[0].get_attribute("data-id")
        self.assertNotEqual(stopped_id, done_id)
        status, body, _ = h.request(self.server.base + "/api/jobs/" + stopped_id)
        self.assertEqual(status, 200, body)
        options = json.loads(body)["options"]
        self.assertNotIn("team", options)
        self.assertNotIn("arc_tolerance", options)
        self.assertEqual(options["team_groups"], 2, options)

        # The server starts anew on the same jobs folder: the finished job is listed again.
        self.server.stop()
        self.server = h.Server(self.jobs)
        d.get(self.server.url)
        rows = self.wait(lambda: {r.get_attribute("data-id"): r.get_attribute("data-state")
                                  for r in self.find("#jobs tbody tr")}, 15, "the job list")
        self.assertEqual(rows.get(done_id), "done", rows)
        self.assertIn("stopped", rows.values())
        self.find(f'#jobs tbody tr[data-id="{done_id}"]')[0].click()
        self.wait(lambda: self.text("state") == "done", 10, "the old job shown")
        self.wait(lambda: len(self.find("#layout svg path.part")) == 5, 10, "its layout")


    def test_the_page_on_an_address_that_needs_the_token(self):
        import socket
        probe = socket.socket()
        try:
            probe.bind(("127.0.0.2", 0))
        except OSError:
            self.skipTest("no second local address to connect through")
        finally:
            probe.close()
        self.server.stop()
        self.server = h.Server(self.jobs, "--host", "0.0.0.0")
        d = self.driver
        base = f"http://127.0.0.2:{self.server.port}/"
        d.get(base)
        self.assertIn("token", d.find_element(By.TAG_NAME, "body").text)
        d.get(base + "?token=" + self.server.token)
        self.wait(lambda: "sheetnest" in d.title, 10, "the page")
        # Styled and working: its style sheet and script came, and its API calls carry the token.
        header = d.find_element(By.TAG_NAME, "header")
        self.assertEqual(header.value_of_css_property("background-color"), "rgba(36, 48, 60, 1)")
        d.find_element(By.ID, "files").send_keys(h.drawing(DRAWINGS[0]))
        self.wait(lambda: len(self.find("tr.part-row")) == 1, 20, "the part in the table")
        self.assertEqual(self.text("connection"), "")


if __name__ == "__main__":
    h.main()
