"""The real tessaro-relay binary for the browser tests, on free loopback
ports picked before it starts, since its links must name its port; a port
that someone else takes meanwhile is picked again.

    with RelayProcess(binary, folder, lambda port: ["--listen", ...]) as relay:
        ...

Its standard error goes to relay.log in `folder`.
"""

import os
import socket
import subprocess

STARTS = 5


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class RelayProcess:
    """`arguments(*ports)` gives the relay's arguments for `ports` free
    ports; they are kept as self.ports once it listens."""

    def __init__(self, binary, directory, arguments, ports=1):
        self.binary = binary
        self.directory = directory
        self.arguments = arguments
        self.port_count = ports
        self.process = None
        self.ports = None

    def __enter__(self):
        for _ in range(STARTS):
            ports = [free_port() for _ in range(self.port_count)]
            with open(self.log_path(), "ab") as errors:
                process = subprocess.Popen([self.binary] + self.arguments(*ports), stdout=subprocess.PIPE,
                                           stderr=errors)
            if process.stdout.readline().startswith(b"tessaro-relay: listening on"):
                self.process, self.ports = process, ports
                return self
            process.wait(timeout=10)
            process.stdout.close()
        raise RuntimeError("the relay did not start: see relay.log in " + self.directory)

    def log_path(self):
        return os.path.join(self.directory, "relay.log")

    def log(self):
        with open(self.log_path(), encoding="utf-8", errors="replace") as log:
            return log.read()

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        return False
