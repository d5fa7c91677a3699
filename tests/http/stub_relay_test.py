#!/usr/bin/env python3
"""The stand-alone stub relay as a driver sees it: started on a free port,
answering the relay's form post, scripted per url field, listing what it
received, and ended by /__quit.   stub_relay_test.py PATH-TO-tessaro_stub_relay"""
import socket
import subprocess
import sys


def exchange(port, request):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(request)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    return answer


def post(port, target, body):
    return exchange(port, b"POST %s HTTP/1.1\r\nContent-Length: %d\r\n\r\n%s" % (target, len(body), body))


def body_of(answer):
    return answer.split(b"\r\n\r\n", 1)[1] if answer else None


def main():
    relay = subprocess.Popen([sys.argv[1], "0"], stdout=subprocess.PIPE, text=True)
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append(f"{what}: got {got!r}, expected {expected!r}")

    try:
        port = int(relay.stdout.readline().rsplit(":", 1)[1])
        check("form post", body_of(post(port, b"/url.php", b"url=http%3A%2F%2Fa.b%2F&type=3")),
              b"http://stub.relay/3/http%3A%2F%2Fa.b%2F")
        post(port, b"/__answer?url=missing&status=404", b"not\0here")
        post(port, b"/__answer?url=closed&close=1", b"")
        missing = post(port, b"/url.php", b"url=missing&type=2")
        check("scripted status", missing.split(b"\r\n", 1)[0], b"HTTP/1.1 404 Not Found")
        check("scripted body", body_of(missing), b"not\0here")
        check("scripted hang-up", post(port, b"/url.php", b"url=closed&type=2"), b"")
        check("other path", exchange(port, b"GET /other HTTP/1.1\r\n\r\n").split(b"\r\n", 1)[0],
              b"HTTP/1.1 404 Not Found")
        listed = body_of(exchange(port, b"GET /__requests HTTP/1.1\r\n\r\n"))
        requests = []
        while listed:
            length, rest = listed.split(b"\r\n", 1)
            requests.append(rest[: int(length)])
            listed = rest[int(length):]
        check("requests listed", [r.split(b"\r\n", 1)[0] for r in requests],
              [b"POST /url.php HTTP/1.1"] * 3 + [b"GET /other HTTP/1.1"])
        check("raw request kept", requests[0],
              b"POST /url.php HTTP/1.1\r\nContent-Length: 30\r\n\r\nurl=http%3A%2F%2Fa.b%2F&type=3")
        check("quit", body_of(exchange(port, b"GET /__quit HTTP/1.1\r\n\r\n")), b"bye")
        check("exit status", relay.wait(timeout=10), 0)
    finally:
        if relay.poll() is None:
            relay.kill()
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
