#!/usr/bin/env python3
"""Holds many connections to a local relay open, for as long as asked, then
exits by itself: the slow or idle crowd that the relay's benchmarks measure
ordinary requests and memory against.

    hold_connections.py PORT COUNT MODE SECONDS

MODE is `half-head` (half a request head, then nothing: a slow client) or
`idle` (one whole GET /healthz, its answer read, then nothing: a kept-alive
client between requests). Prints `holding COUNT` once all are in place.
"""
import resource
import socket
import sys
import time

HALF_HEAD = b"POST /url.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form"
HEALTHZ = b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def raise_descriptor_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))


def read_answer(sock):
    """Reads one answer with a Content-Length body; False if none comes."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return False
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    while len(body) < length:
        chunk = sock.recv(4096)
        if not chunk:
            return False
        body += chunk
    return True


def main():
    port, count, mode, seconds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
    raise_descriptor_limit(count + 64)
    held = []
    for _ in range(count):
        sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        if mode == "idle":
            sock.sendall(HEALTHZ)
            if not read_answer(sock):
                sys.exit("hold_connections: the relay closed an idle connection before answering it")
        else:
            sock.sendall(HALF_HEAD)
        held.append(sock)
    print("holding %d" % len(held), flush=True)
    time.sleep(seconds)


if __name__ == "__main__":
    main()
