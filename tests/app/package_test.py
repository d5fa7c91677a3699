#!/usr/bin/env python3
"""The package a Windows user downloads, as they unzip it, for the relay
this tree is built for; and scripts/package.sh refusing a relay host it
cannot build for, before it builds anything.

  package_test.py BUILD_DIR RELAY_HOST VERSION SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

BUILD_DIR, RELAY_HOST, VERSION, SOURCE_DIR = sys.argv[1:5]


class PackageOfThisTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["cmake", "--build", BUILD_DIR, "--target", "package"], check=True,
                       stdout=subprocess.DEVNULL)
        cls.folder = "tessaro-%s-win32-%s" % (VERSION, RELAY_HOST.replace(":", "-"))
        cls.zip_path = os.path.join(BUILD_DIR, cls.folder + ".zip")
        cls.unpacked = tempfile.TemporaryDirectory()
        with zipfile.ZipFile(cls.zip_path) as package:
            package.extractall(cls.unpacked.name)
        cls.top = os.listdir(cls.unpacked.name)
        cls.inside = os.path.join(cls.unpacked.name, cls.folder)
        with open(os.path.join(cls.inside, "tessaro.exe"), "rb") as exe:
            cls.exe = exe.read()
        with open(os.path.join(cls.inside, "readme.txt"), "rb") as readme:
            cls.readme = readme.read()

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.cleanup()

    def test_unpacks_into_one_folder_with_the_program_and_its_read_me_only(self):
        self.assertEqual(self.top, [self.folder])
        self.assertEqual(sorted(os.listdir(self.inside)), ["readme.txt", "tessaro.exe"])
        self.assertEqual(self.exe[:2], b"MZ")
        built = os.path.getsize(os.path.join(BUILD_DIR, "src", "app", "tessaro.exe"))
        self.assertLess(len(self.exe), built, "the packaged program is not stripped")

    def test_read_me_is_gbk_with_cr_lf_line_ends(self):
        self.assertTrue(self.readme.endswith(b"\r\n"))
        self.assertEqual(self.readme.count(b"\n"), self.readme.count(b"\r\n"), "a line ends in LF alone")
        self.assertEqual(self.readme.count(b"\r"), self.readme.count(b"\r\n"), "a line ends in CR alone")
        self.readme.decode("gbk")  # raises on anything that is not GBK

    def test_read_me_says_what_its_user_needs_to_know(self):
        text = self.readme.decode("gbk")
        cases = [
            ("the version", "版本 %s" % VERSION),
            ("the relay the program posts to", "http://%s/url.php" % RELAY_HOST),
            ("that the relay makes the links", "短链接由中转服务器生成"),
            ("where it forwards them instead", "管理员这样设置过的情况下，它才把网址转交给所选类型对应的短网址服务"),
            ("the relay's page for the same work in a browser", "http://%s/\r\n" % RELAY_HOST),
            ("a link's page", "在任何一个短链接的末尾加上\r\n一个“+”号"),
            ("an example of it", "http://%s/abc1234+" % RELAY_HOST),
            ("how to copy the results", "在右边的框中单击鼠标右键，选“全选”，再单击右键选“复制”"),
            ("what an empty line means", "结果中的空行表示程序没能连上中转服务器"),
            ("unpacking before starting", "把压缩包解压到一个文件夹"),
            ("the Windows it needs", "需要 Windows Vista 或更新的"),
        ]
        for what, expected in cases:
            with self.subTest(what=what):
                self.assertIn(expected, text)
        for wrong in ["由它向所选的短网址服务取得短链接", "is.gd（is.gd）"]:
            with self.subTest(wrong=wrong):
                self.assertNotIn(wrong, text)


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
