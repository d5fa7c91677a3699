#!/usr/bin/env python3
"""Signs in to a relay's admin listener and times its overview page: the
first load (which starts the background count of the top hosts and
creators), the wait until a load shows that count, and LOADS loads after
it; prints one line of figures in milliseconds.

    admin_overview.py ADMIN_PORT PASSWORD LOADS NAME
"""
import http.client
import statistics
import sys
import time
import urllib.parse


def main():
    port, password, loads, name = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("GET", "/admin/signin")
    connection.getresponse().read()
    body = urllib.parse.urlencode({"password": password})
    connection.request("POST", "/admin/signin", body, {"Content-Type": "application/x-www-form-urlencoded"})
    answer = connection.getresponse()
    answer.read()
    cookie = answer.getheader("Set-Cookie", "").split(";")[0]
    if answer.status != 303 or not cookie:
        sys.exit("admin_overview: sign-in answered %d" % answer.status)

    def load():
        start = time.perf_counter()
        connection.request("GET", "/admin/", headers={"Cookie": cookie})
        page = connection.getresponse()
        text = page.read().decode("utf-8")
        elapsed = (time.perf_counter() - start) * 1000
        if page.status != 200 or 'id="links-today"' not in text:
            sys.exit("admin_overview: the overview answered %d" % page.status)
        return elapsed, text

    first, text = load()
    started = time.perf_counter()
    while 'id="tallies-as-of"' not in text:
        if time.perf_counter() - started > 600:
            sys.exit("admin_overview: no tallies after 600 s")
        time.sleep(0.02)
        _, text = load()
    tallied = (time.perf_counter() - started) * 1000
    times = sorted(load()[0] for _ in range(loads))
    today = text.split('id="links-today">', 1)[1].split("<", 1)[0]
    print("overview %s first_ms %.1f tallies_ms %.0f loads %d median_ms %.1f p95_ms %.1f max_ms %.1f links_today %s"
          % (name, first, tallied, loads, statistics.median(times), times[int(0.95 * (loads - 1))], times[-1], today))


if __name__ == "__main__":
    main()
