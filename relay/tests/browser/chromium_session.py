"""Headless Chromium for the relay's browser tests, driven through Debian's
chromedriver with a fresh profile that is removed again at the end.

    with ChromiumSession() as browser:
        browser.get("http://127.0.0.1:PORT/")

The flags keep Chromium from reaching anything but the page under test: no
first-run pages, no background downloads, no sync, no QUIC. A test that
follows links off the machine adds loopback_only_flags(), which send every
name to a server of the test's own.
"""

import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

FLAGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--lang=zh-CN",
]


def chromium_flags(user_data_dir, window_size=(1280, 1024), extra_flags=()):
    """Every flag for one session. Chromium's sandbox refuses to run as
    root, so only then is it turned off."""
    flags = FLAGS + list(extra_flags) + [
        "--user-data-dir=" + user_data_dir,
        "--window-size=%d,%d" % window_size,
    ]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    return flags


def loopback_only_flags(port, keep="127.0.0.1"):
    """Flags that resolve every host name but `keep` to 127.0.0.1:`port`, so
    that a page the browser is sent to elsewhere arrives at a server of the
    test's own, with the host it was meant for in its Host header, and
    nothing leaves the machine. Without the upgrade of http navigations to
    https the request arrives as it was sent."""
    return [
        "--host-resolver-rules=MAP * 127.0.0.1:%d, EXCLUDE %s" % (port, keep),
        "--disable-features=HttpsUpgrades,HttpsFirstBalancedModeAutoEnable",
    ]


class ChromiumSession:
    """A started Chromium and its chromedriver; a context manager that
    stops both and removes the profile, whatever the test did."""

    def __init__(self, window_size=(1280, 1024), log_path=None, extra_flags=()):
        self.window_size = window_size
        self.log_path = log_path
        self.extra_flags = extra_flags
        self.driver = None
        self._profile = None

    def __enter__(self):
        self._profile = tempfile.mkdtemp(prefix="tessaro-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in chromium_flags(self._profile, self.window_size, self.extra_flags):
            options.add_argument(flag)
        # The console, so that a test sees what the page's policy blocked.
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(executable_path=CHROMEDRIVER, log_path=self.log_path or os.devnull)
        try:
            self.driver = webdriver.Chrome(service=service, options=options)
        except BaseException:
            shutil.rmtree(self._profile, ignore_errors=True)
            raise
        return self.driver

    def __exit__(self, *exc):
        try:
            if self.driver is not None:
                self.driver.quit()
        finally:
            shutil.rmtree(self._profile, ignore_errors=True)
        return False


def save_full_page_screenshot(driver, path):
    """The whole page, not only the window, as PNG into `path`."""
    import base64

    os.makedirs(os.path.dirname(path), exist_ok=True)
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})
    with open(path, "wb") as out:
        out.write(base64.b64decode(shot["data"]))
    return path
