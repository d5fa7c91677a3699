#!/usr/bin/env python3
"""The package a Windows user downloads, as they unzip it, for the relay
this tree is built for; and scripts/package.sh refusing a relay host it
cannot build for, before it builds anything.

  package_test.py BUILD_DIR RELAY_HOST VERSION SOURCE_DIR
"""
import os
import subprocess
import sys
import unittest
import zipfile

BUILD_DIR, RELAY_HOST, VERSION, SOURCE_DIR = sys.argv[1:5]


class PackageOfThisTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["cmake", "--build", BUILD_DIR, "--target", "package"], check=True,
                       stdout=subprocess.DEVNULL)
        name = "tessaro-%s-win32-%s.zip" % (VERSION, RELAY_HOST.replace(":", "-"))
        cls.zip_path = os.path.join(BUILD_DIR, name)
        with zipfile.ZipFile(cls.zip_path) as package:
            cls.names = package.namelist()
            cls.exe = package.read("tessaro.exe")
            cls.readme = package.read("readme.txt")

    def test_holds_the_program_and_its_read_me_only(self):
        self.assertEqual(self.names, ["tessaro.exe", "readme.txt"])
        self.assertEqual(self.exe[:2], b"MZ")
        built = os.path.getsize(os.path.join(BUILD_DIR, "src", "app", "tessaro.exe"))
        self.assertLess(len(self.exe), built, "the packaged program is not stripped")

    def test_read_me_is_gbk_with_cr_lf_line_ends(self):
        self.assertTrue(self.readme.endswith(b"\r\n"))
        self.assertEqual(self.readme.count(b"\n"), self.readme.count(b"\r\n"), "a line ends in LF alone")
        self.assertEqual(self.readme.count(b"\r"), self.readme.count(b"\r\n"), "a line ends in CR alone")
        self.readme.decode("gbk")  # raises on anything that is not GBK

    def test_read_me_names_the_relay_and_what_an_empty_line_means(self):
        text = self.readme.decode("gbk")
        self.assertIn("http://%s/url.php" % RELAY_HOST, text)
        self.assertIn("结果中的空行表示程序没能连上中转服务器", text)


class PackageScript(unittest.TestCase):
    def run_script(self, *arguments):
        return subprocess.run([os.path.join(SOURCE_DIR, "scripts", "package.sh"), *arguments],
                              capture_output=True, text=True, timeout=60)

    def test_refuses_a_host_it_cannot_build_for(self):
        hosts = ["", 'relay"example', "relay example", "../up", "-relay", "[::1]:80",
                 "relay.example:0", "relay.example:65536", "relay.example:80:81"]
        for host in hosts:
            with self.subTest(host=host):
                result = self.run_script(host)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn('package.sh: relay host "%s" is not HOST or HOST:PORT' % host, result.stderr)
                self.assertNotIn("setup:", result.stdout + result.stderr, "it went on to install")

    def test_wants_exactly_one_host(self):
        for arguments in ([], ["a.example", "b.example"]):
            with self.subTest(arguments=arguments):
                result = self.run_script(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: scripts/package.sh HOST[:PORT]", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
