"""The relay's pages in a real browser, served by the real relay binary as
its users start it: on a free port of 127.0.0.1, a fresh database file, its
links under its own address. Headless Chromium pastes addresses into the
bulk page and submits it as a plain form, copies the links with the page's
one script, follows two links, and reads their visits on their pages; a
hostile address shows as text; nothing the pages load breaks their policy.
The QR codes the pages show are rasterised and decoded, and both pages are
looked at on a phone's screen as well.
The report form, reached from every page's footer, takes a report of a
link and shows what was wrong with one it refused, as text.

Every host name but 127.0.0.1 resolves to a server of the test's own, so
that following a link to an address elsewhere shows where the browser was
sent, and nothing leaves the machine.

Environment: RELAY_BINARY (tessaro-relay) and RELAY_SCREENSHOT_DIR (where
the screenshots go).
"""

import http.server
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from chromium_session import ChromiumSession, loopback_only_flags, save_full_page_screenshot  # noqa: E402
from relay_process import RelayProcess  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

RELAY = os.environ["RELAY_BINARY"]
PROGRAM_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "app", "resources",
                            "tessaro.ico")
SCREENSHOTS = os.environ["RELAY_SCREENSHOT_DIR"]
WAIT_SECONDS = 30  # generous: a slow machine under load

# Without spaces: a line's last word after one would be the name wanted
# for its link.
HOSTILE = "http://example.com/?q=<script>alert('x')</script>&a=\"b\"&c=\"><img/src=x/onerror=alert(1)>"
PASTED = [
    "http://例子.测试/路径?q=中文",
    "",
    "ftp://files.example/x",
    "example.com/a",
    HOSTILE,
]
# Where the first and the fourth line lead, as the relay stores them.
CHINESE_HOST = "xn--fsqu00a.xn--0zwm56d"
CHINESE_PATH = "/%E8%B7%AF%E5%BE%84?q=%E4%B8%AD%E6%96%87"
ABUSE_CONTACT = "mailto:abuse@relay.example"
# The first line as its page shows it to a reader.
CHINESE_READABLE = "http://例子.测试/路径?q=中文"
# The pages' clock: China Standard Time, named.
PAGE_ZONE = datetime.timezone(datetime.timedelta(hours=8))
PAGE_ZONE_NAME = "北京时间 UTC+08:00"
# A phone's screen: CSS pixels wide and high, and pixels per CSS pixel.
PHONE = {"width": 375, "height": 812, "deviceScaleFactor": 2, "mobile": True}
# The stylesheet's shade of the site header: proof that it loaded.
HEADER_SHADE = "rgba(246, 248, 250, 1)"


def fetch(url, accept=None):
    """Status, Content-Type and body of a GET of `url`, an error status
    included."""
    request = urllib.request.Request(url, headers={"Accept": accept} if accept else {})
    try:
        with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as answer:
            return answer.status, answer.headers.get("Content-Type"), answer.read()
    except urllib.error.HTTPError as error:
        with error:
            return error.code, error.headers.get("Content-Type"), error.read()


def decode_qr_svg(svg, directory):
    """What the QR code drawn by `svg` says, as a phone's camera would read
    it: rasterised by librsvg, decoded by zbar."""
    svg_path = os.path.join(directory, "code.svg")
    png_path = os.path.join(directory, "code.png")
    with open(svg_path, "wb") as out:
        out.write(svg)
    subprocess.run(["rsvg-convert", "--width", "330", "--output", png_path, svg_path], check=True, timeout=60)
    decoded = subprocess.run(["zbarimg", "--quiet", "--raw", png_path], capture_output=True, timeout=60)
    if decoded.returncode != 0:
        raise AssertionError("zbarimg read no code: %r" % decoded.stderr)
    return decoded.stdout.decode("utf-8").rstrip("\n")


class Relay(RelayProcess):
    """tessaro-relay on a free port with its links under its own address."""

    def __init__(self, directory, extra_arguments=()):
        super().__init__(RELAY, directory, self.arguments_for)
        self.extra_arguments = list(extra_arguments)
        self.base = None

    def arguments_for(self, port):
        self.base = "http://127.0.0.1:%d/" % port
        return ["--listen", "127.0.0.1:%d" % port, "--db", os.path.join(self.directory, "links.db"),
                "--public-base", self.base, "--sync", "normal", "--abuse-contact", ABUSE_CONTACT] + self.extra_arguments


class Elsewhere:
    """Stands in for every site but the relay: answers each GET with a small
    page and notes the host and path it was asked for."""

    def __init__(self):
        self.requests = []
        elsewhere = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                elsewhere.requests.append((self.headers.get("Host"), self.path))
                # No icon: the browser asks for none.
                body = b"<!DOCTYPE html><title>elsewhere</title><link rel=icon href=\"data:,\"><p>elsewhere"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
        return False


class RelayPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Each part is stopped by the class's clean-ups, in the reverse
        # order, also when a later one fails to start.
        os.makedirs(SCREENSHOTS, exist_ok=True)
        cls.folder = cls.enterClassContext(tempfile.TemporaryDirectory(prefix="tessaro-pages-"))
        cls.relay = cls.enterClassContext(Relay(cls.folder))
        cls.elsewhere = cls.enterClassContext(Elsewhere())
        cls.browser = cls.enterClassContext(
            ChromiumSession(window_size=(1280, 1200),
                            log_path=os.path.join(SCREENSHOTS, "chromedriver.log"),
                            extra_flags=loopback_only_flags(cls.elsewhere.port)))
        cls.browser.set_page_load_timeout(WAIT_SECONDS)

    def wait_for(self, condition):
        return WebDriverWait(self.browser, WAIT_SECONDS).until(condition)

    def console_errors(self):
        """What the console reported as errors, a blocked script, style,
        image or icon among them."""
        return [entry["message"] for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"]

    def result_rows(self):
        return [
            [cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
            for row in self.browser.find_elements(By.CSS_SELECTOR, "#results tbody tr")
        ]

    def follow(self, link, host, path):
        """Clicks `link` in the results, checks that the browser was sent to
        http://`host``path` and that the request arrived there, then goes
        back to the results."""
        browser = self.browser
        before = len(self.elsewhere.requests)
        browser.find_element(By.LINK_TEXT, link).click()
        self.wait_for(lambda b: b.title == "elsewhere")
        self.assertEqual(browser.current_url, "http://" + host + path)
        self.assertIn((host, path), self.elsewhere.requests[before:])
        browser.back()
        self.wait_for(lambda b: b.find_elements(By.CSS_SELECTOR, "#results tbody tr"))

    def assert_qr_codes_read(self, images, links):
        """Each of `images` (the <img> elements of QR codes) loaded, and its
        SVG, fetched from where the page loads it, decodes to the link of
        the same place in `links`."""
        self.assertEqual(len(images), len(links))
        for image, link in zip(images, links):
            self.assertGreater(self.browser.execute_script("return arguments[0].naturalWidth", image), 0)
            status, content_type, svg = fetch(image.get_attribute("src"))
            self.assertEqual((status, content_type), (200, "image/svg+xml"))
            self.assertEqual(decode_qr_svg(svg, self.folder), link)

    def assert_fits_a_phone(self, screenshot, cells, readable=None):
        """At a phone's width the page does not scroll sideways, and every
        element that `cells` (a CSS selector) finds lies whole on the
        screen, none cut at its right edge; those that `readable` finds
        are at least half the screen wide, not squeezed to a few
        characters; `screenshot` is saved."""
        browser = self.browser
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)
        try:
            self.wait_for(lambda b: b.execute_script("return window.innerWidth") == PHONE["width"])
            self.assertEqual(browser.execute_script("return document.documentElement.scrollWidth"), PHONE["width"])
            sticking_out = browser.execute_script(
                "return Array.from(document.querySelectorAll(arguments[0]))"
                ".filter(e => e.getBoundingClientRect().right > window.innerWidth + 0.5"
                " || e.scrollWidth > e.clientWidth + 1).map(e => e.outerHTML)", cells)
            self.assertEqual(sticking_out, [])
            if readable:
                squeezed = browser.execute_script(
                    "return Array.from(document.querySelectorAll(arguments[0]))"
                    ".filter(e => e.getBoundingClientRect().width < window.innerWidth / 2).map(e => e.outerHTML)",
                    readable)
                self.assertEqual(squeezed, [])
            save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, screenshot))
        finally:
            browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def visits_shown(self, link):
        self.browser.get(link + "+")
        return self.browser.find_element(By.ID, "visits").text

    def test_bulk_page_shortens_pasted_lines_and_its_links_count_their_visits(self):
        browser = self.browser
        base = self.relay.base
        browser.get(base)
        self.assertEqual(browser.title, "批量缩短网址")
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "header.site").value_of_css_property(
            "background-color"), HEADER_SHADE)
        self.assertTrue(browser.find_element(By.CSS_SELECTOR, "input[value='t.cn']").is_selected())

        textarea = browser.find_element(By.ID, "urls")
        textarea.send_keys("\n".join(PASTED))
        self.assertEqual(textarea.get_property("value"), "\n".join(PASTED))
        browser.find_element(By.CSS_SELECTOR, "input[value='is.gd']").click()
        browser.find_element(By.ID, "shorten").click()

        self.wait_for(lambda b: b.find_elements(By.CSS_SELECTOR, "#results tbody tr"))
        rows = self.result_rows()
        self.assertEqual([row[:2] for row in rows], [["1", PASTED[0]], ["2", PASTED[2]], ["3", PASTED[3]],
                                                    ["4", HOSTILE]])
        links = [rows[0][2], rows[2][2], rows[3][2]]
        for link in links:
            self.assertRegex(link, "^" + base + "[0-9A-Za-z]{7}$")
        self.assertEqual(len(set(links)), 3)
        self.assertEqual(rows[1][2], "只能缩短 http 或 https 地址")
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "tr:nth-child(2) td.error").text, rows[1][2])
        # The form comes back as it was sent; the hostile line stayed text.
        self.assertEqual(browser.find_element(By.ID, "urls").get_property("value"), "\n".join(PASTED))
        self.assertTrue(browser.find_element(By.CSS_SELECTOR, "input[value='is.gd']").is_selected())
        # No image but the links' QR codes.
        self.assertEqual([image.get_attribute("src") for image in browser.find_elements(By.TAG_NAME, "img")],
                         [link + ".svg" for link in links])
        self.assertEqual(len(browser.find_elements(By.TAG_NAME, "script")), 1, "only the page's own")

        # The one script loaded under the policy and copies every link.
        button = browser.find_element(By.ID, "copy-all")
        self.assertTrue(button.is_displayed())
        # Above the results, with their count: 1,000 rows with QR codes run
        # to many screens.
        table = browser.find_element(By.ID, "results")
        self.assertLess(button.location["y"], table.location["y"])
        self.assertLess(browser.find_element(By.ID, "results-title").location["y"], button.location["y"])
        browser.execute_cdp_cmd(
            "Browser.grantPermissions",
            {"origin": base.rstrip("/"), "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]},
        )
        button.click()
        self.wait_for(lambda b: b.find_element(By.ID, "copy-done").is_displayed())
        copied = browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "navigator.clipboard.readText().then(done, error => done('failed: ' + error));"
        )
        # One line per address, in order, the refused one's left empty.
        self.assertEqual(copied, "\n".join([links[0], "", links[1], links[2]]))
        self.assertEqual(browser.find_element(By.ID, "all-links").get_property("value"), copied)

        # Each link's QR code, and none for the refused line.
        self.assertEqual([len(row.find_elements(By.CSS_SELECTOR, "td.qr img")) for row in
                          browser.find_elements(By.CSS_SELECTOR, "#results tbody tr")], [1, 0, 1, 1])
        self.assert_qr_codes_read(browser.find_elements(By.CSS_SELECTOR, "#results td.qr img"), links)
        self.assertEqual(self.console_errors(), [])
        save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "relay-bulk.png"))
        self.assert_fits_a_phone("relay-bulk-phone.png", "#results td, #results td a, form, fieldset, textarea",
                                 "#results td.address, #results td.link, #results td.error")

        # Each link is a redirect to its address, and counts a visit.
        self.follow(links[0], CHINESE_HOST, CHINESE_PATH)
        self.follow(links[1], "example.com", "/a")
        self.assertEqual(self.visits_shown(links[0]), "1")
        self.assertEqual(self.visits_shown(links[1]), "1")
        browser.get(links[0])
        self.wait_for(lambda b: b.title == "elsewhere")
        self.assertEqual(self.visits_shown(links[0]), "2")
        self.assertEqual(self.visits_shown(links[1]), "1")

        # The page of the first: its figures, no script, a bar for today.
        self.visits_shown(links[0])
        self.assertEqual(browser.title, "短链 %s 的访问统计" % links[0][len(base):])
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "#short-link a").get_attribute("href"), links[0])
        # The address as its user typed it, and beside it as stored.
        self.assertEqual(browser.find_element(By.ID, "address").text, CHINESE_READABLE)
        self.assertEqual(browser.find_element(By.ID, "stored-address").text, "http://" + CHINESE_HOST + CHINESE_PATH)
        self.assertEqual(browser.find_element(By.ID, "type").text, "is.gd")
        # Times and days on the pages' clock, with its name.
        created = browser.find_element(By.ID, "created")
        self.assertTrue(created.text.endswith(" " + PAGE_ZONE_NAME), created.text)
        made = datetime.datetime.fromisoformat(created.get_attribute("datetime"))
        self.assertEqual(made.utcoffset(), datetime.timedelta(hours=8))
        self.assertEqual(created.text, made.strftime("%Y-%m-%d %H:%M:%S ") + PAGE_ZONE_NAME)
        self.assertLess(abs(datetime.datetime.now(datetime.timezone.utc) - made), datetime.timedelta(minutes=10))
        caption = browser.find_element(By.ID, "chart-caption").text
        self.assertIn("共 2 次", caption)
        # Today on that clock, as the page was made a moment ago.
        today = {(datetime.datetime.now(PAGE_ZONE) - lag).date().isoformat()
                 for lag in (datetime.timedelta(0), datetime.timedelta(minutes=5))}
        self.assertRegex(caption, r"^\d{4}-\d\d-\d\d 至 (%s)（%s），共 2 次$" % ("|".join(today), re.escape(PAGE_ZONE_NAME)))
        self.assert_qr_codes_read(browser.find_elements(By.ID, "qr-code"), [links[0]])
        bars = browser.find_elements(By.CSS_SELECTOR, "svg.chart rect.bar")
        self.assertEqual(len(bars), 1)
        self.assertGreater(bars[0].size["height"], 0)
        self.assertEqual(browser.find_elements(By.TAG_NAME, "script"), [], "the info page needs no script")
        self.assertEqual(self.console_errors(), [])
        save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "relay-info.png"))
        self.assert_fits_a_phone("relay-info-phone.png", "main *:not(svg *)", "dl.facts dd")

        # The hostile address's page shows it as text, as stored.
        self.visits_shown(links[2])
        with urllib.request.urlopen(base + "api/links/" + links[2][len(base):], timeout=WAIT_SECONDS) as answer:
            stored = json.load(answer)["address"]
        self.assertTrue(stored.startswith("http://example.com/?q=") and "'x'" in stored, stored)
        self.assertEqual(browser.find_element(By.ID, "address").text, stored)
        self.assertEqual(browser.find_element(By.ID, "stored-address").text, stored)
        self.assertEqual([image.get_attribute("id") for image in browser.find_elements(By.TAG_NAME, "img")],
                         ["qr-code"], "no image but the link's QR code")
        self.assertEqual(browser.find_elements(By.TAG_NAME, "script"), [])
        self.assertEqual(self.console_errors(), [])

    def batch_numbers(self):
        return [row.find_element(By.CSS_SELECTOR, "td.number").text
                for row in self.browser.find_elements(By.CSS_SELECTOR, "#batch tbody tr")]

    def test_batch_page_lists_the_posts_lines_with_their_visits_sorted_without_script(self):
        browser = self.browser
        base = self.relay.base
        self.console_errors()  # what the tests before left in the log
        browser.get(base)
        lines = ["example.com/batch-1", "example.com/batch-2", "ftp://files.example/batch", "example.com/batch-3",
                 HOSTILE]
        browser.find_element(By.ID, "urls").send_keys("\n".join(lines))
        browser.find_element(By.ID, "shorten").click()
        self.wait_for(lambda b: b.find_elements(By.ID, "batch-link"))
        links = [cell.text for cell in browser.find_elements(By.CSS_SELECTOR, "#results td.link a")]
        self.assertEqual(len(links), 4)
        batch_link = browser.find_element(By.ID, "batch-link")
        self.assertRegex(batch_link.text, "^" + re.escape(base) + "b/[0-9A-Za-z]{22}$")
        batch = batch_link.text
        batch_link.click()
        self.wait_for(lambda b: b.title == "批次的访问统计")
        self.assertEqual(browser.current_url, batch)
        # One folder down, the page still finds its stylesheet and icon.
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "header.site").value_of_css_property(
            "background-color"), HEADER_SHADE)
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "link[rel=icon]").get_attribute("href"),
                         base + "favicon.ico")
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "meta[name=robots]").get_attribute("content"),
                         "noindex, nofollow")
        self.assertEqual(self.batch_numbers(), ["1", "2", "3", "4", "5"])
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "#batch tbody tr:nth-child(3) td.error").text,
                         "只能缩短 http 或 https 地址")
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "#batch tbody tr:nth-child(5) td.address").text,
                         HOSTILE)
        self.assertEqual(len(browser.find_elements(By.CSS_SELECTOR, "#batch thead th.day")), 30)
        self.assertEqual(browser.find_elements(By.TAG_NAME, "script"), [], "the batch page needs no script")
        self.assertEqual(browser.find_element(By.ID, "batch-visits").text, "0")

        # The third link visited twice, the first once; a reload shows it.
        for link in [links[2], links[2], links[0]]:
            browser.get(link)
            self.wait_for(lambda b: b.title == "elsewhere")
        browser.get(batch)
        self.assertEqual(browser.find_element(By.ID, "batch-visits").text, "3")
        today = browser.find_element(By.CSS_SELECTOR, "#batch tbody tr:nth-child(4) td.day:last-child").text
        self.assertEqual(today, "2")
        browser.find_element(By.ID, "sort-visits").click()
        self.wait_for(lambda b: b.current_url == batch + "?sort=visits")
        self.assertEqual(self.batch_numbers(), ["4", "1", "2", "5", "3"])
        browser.find_element(By.ID, "sort-lines").click()
        self.wait_for(lambda b: b.current_url == batch)
        self.assertEqual(self.batch_numbers(), ["1", "2", "3", "4", "5"])

        csv_link = browser.find_element(By.ID, "batch-csv").get_attribute("href")
        self.assertEqual(csv_link, batch + ".csv")
        status, content_type, csv_body = fetch(csv_link)
        self.assertEqual((status, content_type), (200, "text/csv; charset=utf-8"))
        self.assertTrue(csv_body.startswith(b"\xef\xbb\xbf\"address\",\"link\""))
        self.assertEqual(self.console_errors(), [])
        save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "relay-batch.png"))
        self.assert_fits_a_phone("relay-batch-phone.png", "header.site, h1, dl.facts dd, p.actions, p.note",
                                 "dl.facts dd")
        # On a phone the days scroll inside the table's own box.
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)
        try:
            self.wait_for(lambda b: b.execute_script("return window.innerWidth") == PHONE["width"])
            box = browser.execute_script(
                "const box = document.querySelector('.wide');"
                "return [box.getBoundingClientRect().right, box.scrollWidth > box.clientWidth]")
            self.assertLessEqual(box[0], PHONE["width"])
            self.assertTrue(box[1])
        finally:
            browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def shorten(self, url):
        form = ("url=" + urllib.parse.quote(url, safe="") + "&type=t.cn").encode()
        with urllib.request.urlopen(self.relay.base + "url.php", data=form, timeout=WAIT_SECONDS) as answer:
            return answer.read().decode()

    def test_report_form_takes_a_report_and_shows_a_refusal_as_text(self):
        browser = self.browser
        base = self.relay.base
        link = self.shorten("http://phishing.example/login")
        self.console_errors()  # what the tests before left in the log
        browser.get(base)
        browser.find_element(By.CSS_SELECTOR, "footer.site a").click()
        self.wait_for(lambda b: b.title == "举报滥用短链")
        self.assertEqual(browser.current_url, base + "report")
        contact = browser.find_element(By.CSS_SELECTOR, "#operator-contact a")
        self.assertEqual(contact.get_attribute("href"), ABUSE_CONTACT)

        hostile = "假冒银行 <img src=x onerror=alert(1)> \"'"
        browser.find_element(By.ID, "link").send_keys(link)
        browser.find_element(By.ID, "reason").send_keys(hostile)
        browser.find_element(By.ID, "contact").send_keys("reporter@example.com")
        browser.find_element(By.ID, "report-submit").click()
        self.wait_for(lambda b: b.find_elements(By.CSS_SELECTOR, "#report-notice.received"))
        self.assertIn("举报已收到", browser.find_element(By.ID, "report-notice").text)
        self.assertEqual(browser.find_element(By.ID, "reason").get_property("value"), "")
        self.assertEqual(self.console_errors(), [])
        save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "relay-report.png"))

        # A code that names no link: the form comes back as sent, as text.
        browser.find_element(By.ID, "link").send_keys(base + "Nothing1")
        browser.find_element(By.ID, "reason").send_keys(hostile)
        browser.find_element(By.ID, "report-submit").click()
        self.wait_for(lambda b: b.find_elements(By.CSS_SELECTOR, "#report-notice.notice"))
        self.assertEqual(browser.find_element(By.ID, "report-notice").text, "没有这个短链，请检查后再举报")
        self.assertEqual(browser.find_element(By.ID, "reason").get_property("value"), hostile)
        self.assertEqual(browser.find_elements(By.TAG_NAME, "img"), [])
        self.assertEqual([e for e in self.console_errors() if "404" not in e], [])
        save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "relay-report-refused.png"))

        # The operator sees the report taken, with the link's address.
        listed = subprocess.run([RELAY, "reports", "--db", os.path.join(self.folder, "links.db")],
                                capture_output=True, text=True, timeout=WAIT_SECONDS, check=True).stdout
        fields = listed.splitlines()[0].split("\t")
        self.assertEqual(fields[0], link[len(base):])
        self.assertEqual(fields[1], "http://phishing.example/login")
        self.assertEqual(fields[5], hostile)
        self.assertEqual(fields[6], "reporter@example.com")
        with urllib.request.urlopen(base + ".well-known/security.txt", timeout=WAIT_SECONDS) as answer:
            security = answer.read().decode()
        self.assertTrue(security.startswith("Contact: " + ABUSE_CONTACT + "\nExpires: "), security)

    def test_unknown_code_gets_the_404_page_in_the_same_frame(self):
        browser = self.browser
        browser.get(self.relay.base + "Nothing+")
        self.assertEqual(browser.find_element(By.TAG_NAME, "h1").text, "短链不存在")
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "header.site").value_of_css_property(
            "background-color"), HEADER_SHADE)
        # The 404 itself is logged by the console; nothing else may be.
        self.assertEqual([e for e in self.console_errors() if "404" not in e], [])

    def test_mistyped_short_link_shows_a_browser_the_404_page_and_the_program_its_line(self):
        browser = self.browser
        base = self.relay.base
        browser.get(base + "Nothing1")
        self.assertEqual(browser.find_element(By.TAG_NAME, "h1").text, "短链不存在")
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "header.site").value_of_css_property(
            "background-color"), HEADER_SHADE)
        browser.find_element(By.LINK_TEXT, "批量缩短网址").click()
        self.wait_for(lambda b: b.title == "批量缩短网址")
        self.assertEqual(browser.current_url, base)
        # Whoever does not ask for HTML gets the GBK line, byte for byte.
        for accept in [None, "*/*", "text/plain", "text/html;q=0, */*"]:
            with self.subTest(accept=accept):
                self.assertEqual(fetch(base + "Nothing1", accept),
                                 (404, "text/plain; charset=GBK", "短链不存在".encode("gbk")))

    def test_the_operator_picks_the_pages_clock(self):
        with tempfile.TemporaryDirectory(prefix="tessaro-zone-") as directory:
            with Relay(directory, ["--time-zone", "-05:30"]) as relay:
                self.browser.get(relay.base)
                self.browser.find_element(By.ID, "urls").send_keys("example.com/zone")
                self.browser.find_element(By.ID, "shorten").click()
                self.wait_for(lambda b: b.find_elements(By.CSS_SELECTOR, "#results td.link a"))
                link = self.browser.find_element(By.CSS_SELECTOR, "#results td.link a").text
                self.browser.get(link + "+")
                created = self.browser.find_element(By.ID, "created")
                made = datetime.datetime.fromisoformat(created.get_attribute("datetime"))
                self.assertEqual(made.utcoffset(), -datetime.timedelta(hours=5, minutes=30))
                self.assertEqual(created.text, made.strftime("%Y-%m-%d %H:%M:%S ") + "UTC-05:30")
                self.assertIn("（UTC-05:30）", self.browser.find_element(By.ID, "chart-caption").text)

    def test_icon_and_robots_are_served(self):
        with open(PROGRAM_ICON, "rb") as icon:
            self.assertEqual(fetch(self.relay.base + "favicon.ico"), (200, "image/vnd.microsoft.icon", icon.read()))
        status, content_type, robots = fetch(self.relay.base + "robots.txt")
        self.assertEqual((status, content_type), (200, "text/plain; charset=utf-8"))
        self.assertIn(b"User-agent: *", robots)
        # Every page names it, wherever the relay's pages are rooted.
        self.browser.get(self.relay.base)
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "link[rel=icon]").get_attribute("href"),
                         self.relay.base + "favicon.ico")


if __name__ == "__main__":
    unittest.main(verbosity=2)
