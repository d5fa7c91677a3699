#!/usr/bin/env python3
"""scripts/setup.sh as a developer or an operator runs it: each group names
what its job needs and no more, and a run touches no service of the machine.
Every program it could change the machine with is a stand-in first on the
PATH that only writes its name and arguments to a log.

  setup_script_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = sys.argv[1]
SETUP = os.path.join(SOURCE_DIR, "scripts", "setup.sh")
GROUPS = ["build", "relay", "windows", "wine", "package", "run", "test", "bench"]

# Programs that start, stop, enable or disable a service.
SERVICE_TOOLS = ["systemctl", "service", "invoke-rc.d", "update-rc.d", "deb-systemd-invoke"]
# Programs that install, and sudo, through which setup.sh runs them as root.
INSTALL_TOOLS = ["apt-get", "apt", "sudo", "locale-gen"]

STAND_IN = """#!/bin/sh
echo "$(basename "$0") $*" >> "{log}"
"""
# dpkg only answers a question here; anything else it would do is logged.
DPKG_STAND_IN = """#!/bin/sh
[ "$1" = --print-foreign-architectures ] && exec /usr/bin/dpkg "$@"
echo "dpkg $*" >> "{log}"
"""


def listed(*groups):
    result = subprocess.run(["bash", SETUP, "--list", *groups], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    return result.stdout.split()


class StandIns(unittest.TestCase):
    """Every program that could change the machine is a stand-in first on
    the PATH, logging its calls."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.log = os.path.join(self.dir.name, "calls.log")
        bin_dir = os.path.join(self.dir.name, "bin")
        os.mkdir(bin_dir)
        for name, text in [(n, STAND_IN) for n in SERVICE_TOOLS + INSTALL_TOOLS] + [("dpkg", DPKG_STAND_IN)]:
            path = os.path.join(bin_dir, name)
            with open(path, "w") as script:
                script.write(text.format(log=self.log))
            os.chmod(path, 0o755)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])


class SetupScript(StandIns):
    def run_setup(self, *arguments):
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run(["bash", SETUP, *arguments], capture_output=True, text=True,
                                env=self.env, timeout=120)
        calls = []
        if os.path.exists(self.log):
            with open(self.log) as log:
                calls = log.read().splitlines()
        return result, calls

    def test_touches_no_service_and_installs_nothing_that_is_present(self):
        # scripts/test.sh installed the test group before the tests run, so
        # it and every group within it find all their packages present.
        present = set(listed("test"))
        for arguments in [[]] + [[g] for g in GROUPS] + [["relay", "package"]]:
            with self.subTest(arguments=arguments):
                result, calls = self.run_setup(*arguments)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("setup: all packages present", result.stdout)
                service_calls = [c for c in calls if any(t in c.split() for t in SERVICE_TOOLS)]
                self.assertEqual(service_calls, [])
                if set(listed(*arguments)) <= present:
                    self.assertEqual(calls, [], "it installed what was present")

    def test_each_group_names_what_its_job_needs_and_no_more(self):
        cross = {"gcc-mingw-w64-i686-posix", "g++-mingw-w64-i686-posix", "binutils-mingw-w64-i686"}
        relay_libraries = {"libboost1.81-dev", "libsqlite3-dev", "libidn2-dev",
                           "libcurl4-openssl-dev", "libpq-dev", "libqrencode-dev"}
        servers_and_tools = {"wine", "wine32:i386", "chromium", "postgresql", "nginx-light",
                             "linux-perf", "prometheus", "googletest", "wrk"}
        cases = [
            # group, must hold, must not hold
            ("build", {"cmake", "g++", "make", "pkg-config"}, servers_and_tools | cross),
            ("relay", relay_libraries | {"g++", "cmake"}, servers_and_tools | cross),
            ("package", cross | {"cmake", "make"}, servers_and_tools | relay_libraries),
            ("run", relay_libraries | cross | {"wine", "wine32:i386", "xvfb"}, {"chromium", "linux-perf"}),
            ("test", relay_libraries | cross | {"wine", "postgresql", "nginx-light", "openssl", "chromium",
                                                "chromium-driver", "python3-selenium", "php-cli",
                                                "prometheus", "zbar-tools", "librsvg2-bin"},
             {"linux-perf", "wrk"}),
            ("bench", {"wrk", "linux-perf", "libbenchmark-dev", "nginx-light", "postgresql",
                       "wine"}, {"chromium"}),
        ]
        for group, holds, lacks in cases:
            with self.subTest(group=group):
                packages = listed(group)
                self.assertEqual(len(packages), len(set(packages)), "a package listed twice")
                self.assertLessEqual(holds, set(packages))
                self.assertEqual(lacks & set(packages), set())

    def test_no_group_is_every_group(self):
        self.assertEqual(set(listed()), set(listed(*GROUPS)))

    def test_every_listed_package_is_a_debian_package_known_here(self):
        wanted = listed()
        # One question for all of them: apt-cache answers a record per package
        # it knows and says nothing of the others.
        answer = subprocess.run(["apt-cache", "show", "--no-all-versions", *wanted],
                                capture_output=True, text=True, timeout=120).stdout
        known = set()
        for record in answer.split("\n\n"):
            fields = dict(line.split(": ", 1) for line in record.splitlines() if ": " in line and line[0] != " ")
            if "Package" in fields:
                known.add(fields["Package"])
                known.add("%s:%s" % (fields["Package"], fields.get("Architecture", "")))
        self.assertEqual([p for p in wanted if p not in known], [])

    def test_refuses_an_unknown_group_before_it_installs_anything(self):
        for arguments in (["tests"], ["relay", "nope"], ["--bogus"]):
            with self.subTest(arguments=arguments):
                result, calls = self.run_setup(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertRegex(result.stderr, r'setup\.sh: unknown (group|option) "%s"' % arguments[-1])
                self.assertIn("usage: scripts/setup.sh", result.stderr)
                self.assertEqual(calls, [])


class ScriptsHelp(StandIns):
    """Each script a newcomer runs answers --help with its usage and status
    0, and does nothing else: installs nothing, builds nothing."""

    SCRIPTS = ["setup.sh", "bench.sh", "test.sh", "run.sh", "package.sh", "deb.sh"]

    def run_script(self, name, *arguments):
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", name), *arguments],
                                capture_output=True, text=True, env=self.env, timeout=60,
                                cwd=self.dir.name)
        calls = open(self.log).read().splitlines() if os.path.exists(self.log) else []
        return result, calls

    def test_each_answers_help_with_its_usage(self):
        for name in self.SCRIPTS:
            for flag in ("--help", "-h"):
                with self.subTest(script=name, flag=flag):
                    result, calls = self.run_script(name, flag)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("scripts/" + name, result.stdout)
                    self.assertEqual(result.stderr, "")
                    self.assertEqual(calls, [])

    def test_a_wrong_argument_is_refused_with_status_2(self):
        for name, arguments in [("bench.sh", ["--bogus"]), ("test.sh", ["now"]), ("deb.sh", ["x"]),
                                ("run.sh", ["--port", "80"]), ("run.sh", ["--port", "x"]), ("run.sh", ["--bogus"])]:
            with self.subTest(script=name, arguments=arguments):
                result, calls = self.run_script(name, *arguments)
                self.assertEqual(result.returncode, 2)
                self.assertIn("see --help", result.stderr)
                self.assertEqual(calls, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
