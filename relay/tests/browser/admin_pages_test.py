"""The admin pages in a real browser, over the admin listener of the real
relay binary, as an operator works through a day: sign in, search a host,
open a link, block it and see the public listener answer 410, unblock it,
block all the links of its creator, close a report; the blocklists and
the delete's confirmation on the way. Each page is shot at 1280 px and at
a phone's 375 px, where it must not scroll sideways.

Environment: RELAY_BINARY (tessaro-relay) and RELAY_SCREENSHOT_DIR (where
the screenshots go, as admin-*.png).
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from chromium_session import ChromiumSession, save_full_page_screenshot  # noqa: E402
from relay_process import RelayProcess  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

RELAY = os.environ["RELAY_BINARY"]
SCREENSHOTS = os.environ["RELAY_SCREENSHOT_DIR"]
WAIT_SECONDS = 30  # generous: a slow machine under load
# The relays poll the blocks once a second; the rest is room for load.
BLOCK_SEEN_SECONDS = 8
PASSWORD = "guanliyuan mima 2027"
PHONE = {"width": 375, "height": 812, "deviceScaleFactor": 2, "mobile": True}
HOST = "shop.example"
# Stored as the relay normalises it; shown escaped on every page.
HOSTILE = "http://www.shop.example/<script>alert('x')</script>?q=\"quoted\""
OTHER = "http://elsewhere.example/plain"
LISTED_HOST = "listed.example"


def status_of(url):
    """The status of a GET of `url`, redirects not followed."""

    class NoRedirects(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args):
            return None

    try:
        with urllib.request.build_opener(NoRedirects).open(url, timeout=WAIT_SECONDS) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        with error:
            return error.code


def post(url, fields, accept="text/plain"):
    body = urllib.parse.urlencode(fields).encode()
    request = urllib.request.Request(url, data=body, headers={"Accept": accept})
    with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as answer:
        return answer.read().decode("utf-8")


class Relay(RelayProcess):
    """tessaro-relay with its admin listener, both on free ports, a fresh
    database file, a password file made by its own command and one
    blocklist file."""

    def __init__(self, directory):
        super().__init__(RELAY, directory, self.arguments_for, ports=2)
        self.password_file = os.path.join(directory, "admin.hash")
        self.blocklist = os.path.join(directory, "abuse.txt")

    def arguments_for(self, port, admin_port):
        self.base = "http://127.0.0.1:%d/" % port
        self.admin = "http://127.0.0.1:%d/admin/" % admin_port
        return ["--listen", "127.0.0.1:%d" % port, "--db", os.path.join(self.directory, "links.db"),
                "--public-base", self.base, "--sync", "normal", "--admin-listen", "127.0.0.1:%d" % admin_port,
                "--admin-password-file", self.password_file, "--blocklist", self.blocklist + "=abuse"]

    def __enter__(self):
        made = subprocess.run([RELAY, "admin-password"], input=(PASSWORD + "\n") * 2, capture_output=True, text=True,
                              timeout=60, check=True)
        with open(self.password_file, "w") as out:
            out.write(made.stdout)
        os.chmod(self.password_file, 0o600)
        with open(self.blocklist, "w") as out:
            out.write("# hosts that are refused\n%s\n" % LISTED_HOST)
        return super().__enter__()


class AdminPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Each part is stopped by the class's clean-ups, in the reverse
        # order, also when a later one fails to start.
        os.makedirs(SCREENSHOTS, exist_ok=True)
        cls.folder = cls.enterClassContext(tempfile.TemporaryDirectory(prefix="tessaro-admin-pages-"))
        cls.relay = cls.enterClassContext(Relay(cls.folder))
        cls.browser = cls.enterClassContext(
            ChromiumSession(window_size=(1280, 1000), log_path=os.path.join(SCREENSHOTS, "admin-chromedriver.log")))
        cls.browser.set_page_load_timeout(WAIT_SECONDS)

    def wait_for(self, condition, seconds=WAIT_SECONDS):
        return WebDriverWait(self.browser, seconds).until(condition)

    def shoot(self, name):
        """The page at 1280 px and at a phone's width, where it must not
        scroll sideways; both saved as admin-NAME[-phone].png."""
        browser = self.browser
        save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "admin-%s.png" % name))
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)
        try:
            self.wait_for(lambda b: b.execute_script("return window.innerWidth") == PHONE["width"])
            self.assertEqual(browser.execute_script("return document.documentElement.scrollWidth"), PHONE["width"],
                             name + " scrolls sideways on a phone")
            save_full_page_screenshot(browser, os.path.join(SCREENSHOTS, "admin-%s-phone.png" % name))
        finally:
            browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def submit(self, button_id):
        """Clicks the button and waits for the page its form leads to."""
        self.click(self.browser.find_element(By.ID, button_id))

    def click(self, element):
        """Clicks `element` and waits until the page it leads to has loaded:
        a mark left on the window before is gone with the old page."""
        self.browser.execute_script("window.tessaroOldPage = true")
        element.click()

        def new_page_loaded(browser):
            try:
                return browser.execute_script("return !window.tessaroOldPage && document.readyState === 'complete'")
            except WebDriverException:  # asked in the midst of the navigation
                return False

        self.wait_for(new_page_loaded)

    def state(self):
        return self.browser.find_element(By.ID, "state").text

    def rows(self, table_id):
        return [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
                for row in self.browser.find_elements(By.CSS_SELECTOR, "#%s tbody tr" % table_id)]

    def console_errors(self):
        return [entry["message"] for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"]

    def test_an_operators_day_from_sign_in_to_a_closed_report(self):
        browser, relay = self.browser, self.relay
        # One client makes three links (one creator mark); the report form
        # takes a report of two of them.
        codes = {}
        for address in ("http://%s/a" % HOST, HOSTILE, OTHER):
            codes[address] = post(relay.base + "url.php", {"url": address, "type": "t.cn"}).rsplit("/", 1)[1]
        reported, other = codes["http://%s/a" % HOST], codes[OTHER]
        for code, reason in ((reported, "钓鱼网站 <b>假冒</b>"), (other, "spam \"quoted\" <i>")):
            post(relay.base + "report", {"link": relay.base + code, "reason": reason, "contact": ""}, accept="text/html")

        # Every page without a session leads to the sign-in.
        browser.get(relay.admin + "search?by=host&q=" + HOST)
        self.wait_for(lambda b: b.find_elements(By.ID, "password"))
        self.shoot("signin")
        browser.find_element(By.ID, "password").send_keys(PASSWORD)
        self.submit("sign-in")
        self.wait_for(lambda b: b.find_elements(By.ID, "links-today"))
        self.assertEqual(browser.find_element(By.ID, "links-today").text, "3")
        self.assertEqual(browser.find_element(By.ID, "open-reports").text, "2")
        # The tallies are counted in the background: a later load shows them.
        for _ in range(WAIT_SECONDS * 10):
            if browser.find_elements(By.ID, "tallies-as-of"):
                break
            time.sleep(0.1)
            browser.refresh()
        self.assertEqual(self.rows("top-hosts"),
                         [["elsewhere.example", "1"], ["shop.example", "1"], ["www.shop.example", "1"]])
        self.assertEqual([row[1] for row in self.rows("top-creators")], ["3"])
        self.shoot("overview")

        # Search the host: the names under it too, newest first.
        self.click(browser.find_element(By.LINK_TEXT, "查找"))
        browser.find_element(By.ID, "search-text").send_keys(HOST)
        self.submit("search-button")
        found = self.rows("links")
        self.assertEqual(len(found), 2)
        self.assertEqual([row[0] for row in found], [codes[HOSTILE], reported])
        # The address as text: no script of it on the page, its quotes shown.
        self.assertIn("alert('x')", found[0][1])
        self.assertEqual(browser.find_elements(By.TAG_NAME, "script"), [])
        self.shoot("search")

        # Open the reported link and block it: the public listener answers
        # 410 within the watch's poll, then unblock: it redirects again.
        self.click(browser.find_element(By.LINK_TEXT, reported))
        self.wait_for(lambda b: b.find_elements(By.ID, "block"))
        self.assertIn("钓鱼网站 <b>假冒</b>", self.rows("reports")[0][4])
        self.assertEqual(browser.find_element(By.ID, "creator-links").text, "3")
        self.shoot("link")
        browser.find_element(By.ID, "block-reason").send_keys("钓鱼")
        self.submit("block")
        self.assertIn("已屏蔽：钓鱼", self.state())
        self.assertEqual(browser.find_element(By.CSS_SELECTOR, "#reports tbody tr").get_attribute("class"), "closed")
        public = relay.base + reported
        self.wait_for(lambda b: status_of(public) == 410, BLOCK_SEEN_SECONDS)
        self.shoot("link-blocked")
        self.submit("unblock")
        self.assertIn("正常", self.state())
        self.wait_for(lambda b: status_of(public) in (301, 302, 307, 308), BLOCK_SEEN_SECONDS)

        # The other link's report, closed from the reports page without a
        # block; the blocked link's was closed by its block.
        self.click(browser.find_element(By.LINK_TEXT, "举报"))
        self.wait_for(lambda b: b.find_elements(By.ID, "reports"))
        self.assertEqual([row[1] for row in self.rows("reports")], [other])
        self.shoot("reports")
        self.submit("close-" + other)
        self.wait_for(lambda b: b.find_elements(By.ID, "no-reports"))
        browser.get(relay.admin + "reports?all=1")
        self.assertEqual(sorted(row[1] for row in self.rows("reports")), sorted([other, reported]))

        # Block every link of the creator: the search shows them all blocked.
        browser.get(relay.admin + "link?code=" + reported)
        browser.find_element(By.ID, "creator-reason").send_keys("同一来源的垃圾链接")
        self.submit("block-creator")
        self.assertIn("已屏蔽：同一来源的垃圾链接", self.state())
        self.click(browser.find_element(By.ID, "creator"))
        self.wait_for(lambda b: b.find_elements(By.ID, "links"))
        self.assertEqual([row[5] for row in self.rows("links")], ["已屏蔽：同一来源的垃圾链接"] * 3)
        for address, code in codes.items():
            self.wait_for(lambda b, c=code: status_of(relay.base + c) == 410, BLOCK_SEEN_SECONDS)

        # The lists in force.
        self.click(browser.find_element(By.LINK_TEXT, "屏蔽列表"))
        self.wait_for(lambda b: b.find_elements(By.ID, "blocklists"))
        self.assertEqual(self.rows("blocklists")[0][1:3], ["abuse", "1"])
        self.assertEqual(browser.find_element(By.ID, "listed-hosts").text, "1")
        self.shoot("blocklists")

        # The delete asks first, and cancelling keeps the link.
        browser.get(relay.admin + "link?code=" + other)
        self.submit("delete")
        self.wait_for(lambda b: b.find_elements(By.ID, "confirm-delete"))
        self.shoot("delete")
        self.click(browser.find_element(By.ID, "cancel-delete"))
        self.wait_for(lambda b: b.find_elements(By.ID, "state"))
        self.submit("delete")
        self.submit("confirm-delete")
        self.wait_for(lambda b: b.find_elements(By.ID, "deleted"))
        self.wait_for(lambda b: status_of(relay.base + other) in (404, 410), BLOCK_SEEN_SECONDS)

        self.assertEqual(self.console_errors(), [])
        # Every change is in the log with the admin's client.
        log = relay.log()
        for change in ("blocked " + reported, "unblocked " + reported, "of creator", "closed 1 report(s) of " + other,
                       "deleted " + other):
            self.assertIn(change, log)
        self.assertIn("admin at 127.0.0.1: blocked " + reported, log)


if __name__ == "__main__":
    unittest.main()
