#!/usr/bin/env python3
"""A bulk page's worth of new addresses stored two ways, over one kept-alive
connection each: 1,000 single posts to /url.php one after the other (as the
program posts), and one POST /api/batch of 1,000 lines. Every round uses
addresses never sent before; the order of the two alternates by round.
Prints one line per measurement for summarise_visits.py.

    batch_against_posts.py PORT ROUNDS
"""
import http.client
import json
import sys
import time
import urllib.parse

LINES = 1000
FORM = {"Content-Type": "application/x-www-form-urlencoded"}
JSON = {"Content-Type": "application/json"}


def addresses(round_number, kind):
    return ["http://www.example.cn/%s/%d/page?n=%d&q=中文" % (kind, round_number, n) for n in range(LINES)]


def posts(connection, urls):
    for url in urls:
        body = "url=" + urllib.parse.quote(url, safe="") + "&type=t.cn"
        connection.request("POST", "/url.php", body, FORM)
        answer = connection.getresponse()
        answer.read()
        if answer.status != 200:
            sys.exit("batch_against_posts: a post answered %d" % answer.status)


def batch(connection, urls):
    connection.request("POST", "/api/batch", json.dumps({"type": "t.cn", "urls": urls}), JSON)
    answer = connection.getresponse()
    links = json.loads(answer.read())["links"]
    if answer.status != 200 or len(links) != LINES or any("short" not in link for link in links):
        sys.exit("batch_against_posts: the batch answered %d" % answer.status)


def main():
    port, rounds = int(sys.argv[1]), int(sys.argv[2])
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    for r in range(1, rounds + 1):
        ways = [("posts", posts), ("batch", batch)]
        if r % 2 == 0:
            ways.reverse()
        for kind, way in ways:
            urls = addresses(r, kind)
            start = time.perf_counter()
            way(connection, urls)
            seconds = time.perf_counter() - start
            print("batch round %d kind %s lines %d seconds %.4f" % (r, kind, LINES, seconds), flush=True)


if __name__ == "__main__":
    main()
