"""The relay's pages in a real browser, served as rendered files by a small
server on a free loopback port that sends the relay's security headers.
The bulk page is pasted into and submitted as a plain form; its one script
copies the short links; the info page shows a hostile address as text.

Environment: RELAY_PAGE_RENDERER (the page_renderer binary) and
RELAY_SCREENSHOT_DIR (where the screenshots go).
"""

import http.server
import os
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from chromium_session import ChromiumSession, save_full_page_screenshot  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

RENDERER = os.environ["RELAY_PAGE_RENDERER"]
SCREENSHOTS = os.environ["RELAY_SCREENSHOT_DIR"]
WAIT_SECONDS = 30  # generous: a slow machine under load

HOSTILE = "http://example.com/?q=<script>alert('x')</script>&a=\"b\"&c=\"><img src=x onerror=alert(1)>"
PASTED = [
    "http://例子.测试/路径?q=中文",
    "",
    "ftp://files.example/x",
    "example.com/a",
    HOSTILE,
]


class PageServer:
    """GET: the rendered files; POST /: the bulk page rendered for the body.
    Every answer carries the headers in headers.txt."""

    def __init__(self, directory):
        self.directory = directory
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        self.base = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def _handler(self):
        page_server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, content_type, body):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                for name, value in page_server.security_headers():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                files = {
                    "/": ("index.html", "text/html; charset=utf-8"),
                    "/Code100+": ("info.html", "text/html; charset=utf-8"),
                    "/static/bulk.js": ("static/bulk.js", "text/javascript; charset=utf-8"),
                    "/static/pages.css": ("static/pages.css", "text/css; charset=utf-8"),
                }
                name, content_type = files.get(self.path, ("missing.html", "text/html; charset=utf-8"))
                with open(os.path.join(page_server.directory, name), "rb") as page:
                    self.answer(200 if self.path in files else 404, content_type, page.read())

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                rendered = subprocess.run(
                    [RENDERER, "bulk-post", page_server.base], input=body, capture_output=True, check=True, timeout=60
                ).stdout
                status, page = rendered.split(b"\n", 1)
                self.answer(int(status), "text/html; charset=utf-8", page)

        return Handler

    def security_headers(self):
        with open(os.path.join(self.directory, "headers.txt"), encoding="utf-8") as lines:
            return [line.rstrip("\n").split(": ", 1) for line in lines if line.strip()]

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
        return False


class StaticPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.TemporaryDirectory(prefix="tessaro-pages-")
        # The links point at the server, so its port comes first.
        cls.server = PageServer(cls.files.name)
        subprocess.run([RENDERER, "files", cls.files.name, cls.server.base], check=True, timeout=60)
        cls.server.__enter__()
        cls.session = ChromiumSession(window_size=(1280, 1200), log_path=os.path.join(SCREENSHOTS, "chromedriver.log"))
        os.makedirs(SCREENSHOTS, exist_ok=True)
        cls.browser = cls.session.__enter__()
        cls.browser.set_page_load_timeout(WAIT_SECONDS)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.session.__exit__(None, None, None)
        finally:
            cls.server.__exit__(None, None, None)
            cls.files.cleanup()

    def wait_for(self, condition):
        return WebDriverWait(self.browser, WAIT_SECONDS).until(condition)

    def console_errors(self):
        """What the console reported as errors, a blocked script or style
        among them; the icon that no page has is not counted."""
        return [
            entry["message"]
            for entry in self.browser.get_log("browser")
            if entry["level"] == "SEVERE" and "favicon.ico" not in entry["message"]
        ]

    def test_bulk_page_shortens_pasted_lines_as_a_plain_form_and_copies_the_links(self):
        browser = self.browser
        browser.get(self.server.base)
        self.assertEqual(browser.title, "批量缩短网址")
        # The stylesheet applied under the policy: the header has its shade.
        header = browser.find_element(By.CSS_SELECTOR, "header.site")
        self.assertEqual(header.value_of_css_property("background-color"), "rgba(246, 248, 250, 1)")
        self.assertTrue(browser.find_element(By.CSS_SELECTOR, "input[value='t.cn']").is_selected())

        textarea = browser.find_element(By.ID, "urls")
        textarea.send_keys("\n".join(PASTED))
        self.assertEqual(textarea.get_property("value"), "\n".join(PASTED))
        browser.find_element(By.CSS_SELECTOR, "input[value='is.gd']").click()
        browser.find_element(By.ID, "shorten").click()

        self.wait_for(lambda b: b.find_elements(By.CSS_SELECTOR, "#results tbody tr"))
        rows = [
            [cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
            for row in browser.find_elements(By.CSS_SELECTOR, "#results tbody tr")
        ]
        base = self.server.base
        self.assertEqual(
            rows,
            [
                ["1", PASTED[0], base + "Code100"],
                ["2", PASTED[2], "只能缩短 http 或 https 地址"],
                ["3", PASTED[3], base + "Code101"],
                ["4", HOSTILE, base + "Code102"],
            ],
        )
        self.assertEqual(browser.find_element(By.ID, "urls").get_property("value"), "\n".join(PASTED))
        self.assertTrue(browser.find_element(By.CSS_SELECTOR, "input[value='is.gd']").is_selected())
        self.assertEqual(browser.find_elements(By.TAG_NAME, "img"), [], "the hostile line stayed text")
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "tr:nth-child(2) td.error").text, rows[1][2])

        # The one script loaded under the policy and shows its button.
        button = browser.find_element(By.ID, "copy-all")
        self.assertTrue(button.is_displayed())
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
        self.assertEqual(copied, "\n".join([base + "Code100", base + "Code101", base + "Code102"]))
        self.assertEqual(self.console_errors(), [])
        save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "bulk.png"))

    def test_info_page_shows_the_figures_and_the_address_as_text(self):
        browser = self.browser
        browser.get(self.server.base + "Code100+")
        self.assertEqual(browser.title, "短链 Code100 的访问统计")
        self.assertEqual(browser.find_element(By.ID, "address").text, HOSTILE)
        self.assertEqual(browser.find_element(By.ID, "visits").text, "57")
        self.assertIn("共 45 次", browser.find_element(By.TAG_NAME, "figcaption").text)
        link = browser.find_element(By.CSS_SELECTOR, "#short-link a")
        self.assertEqual(link.get_attribute("href"), self.server.base + "Code100")
        self.assertEqual(browser.find_elements(By.TAG_NAME, "img"), [])
        self.assertEqual(browser.find_elements(By.TAG_NAME, "script"), [], "the info page needs no script")
        bars = browser.find_elements(By.CSS_SELECTOR, "svg.chart rect.bar")
        self.assertEqual(len(bars), 11)
        self.assertGreater(bars[-1].size["height"], 0)
        self.assertEqual(self.console_errors(), [])
        save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "info.png"))

    def test_unknown_code_gets_the_404_page_in_the_same_frame(self):
        browser = self.browser
        browser.get(self.server.base + "Nothing+")
        self.assertEqual(browser.find_element(By.TAG_NAME, "h1").text, "短链不存在")
        self.assertEqual(
            browser.find_element(By.CSS_SELECTOR, "header.site").value_of_css_property("background-color"),
            "rgba(246, 248, 250, 1)",
        )
        # The 404 itself is logged by the console; nothing else may be.
        self.assertEqual([e for e in self.console_errors() if "404" not in e], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
