#!/usr/bin/env python3
"""A bulk page's worth of new addresses as one POST /api/batch of 1,000
lines, two ways over one kept-alive connection: every line a plain string,
and every line {"url", "alias"} with a name of its own. Every round uses
addresses and names never sent before; the order of the two alternates by
round. Prints one line per measurement, then the medians.

    named_batch.py PORT ROUNDS LABEL
"""
import http.client
import json
import statistics
import sys
import time

LINES = 1000
JSON = {"Content-Type": "application/json"}


def lines(label, round_number, kind):
    urls = ["http://www.example.cn/%s/%s/%d/page?n=%d&q=中文" % (label, kind, round_number, n) for n in range(LINES)]
    if kind == "plain":
        return urls
    return [{"url": url, "alias": "%s-%s-%d-%d" % (label, kind, round_number, n)} for n, url in enumerate(urls)]


def batch(connection, entries):
    connection.request("POST", "/api/batch", json.dumps({"type": "t.cn", "urls": entries}), JSON)
    answer = connection.getresponse()
    links = json.loads(answer.read())["links"]
    if answer.status != 200 or len(links) != LINES or any("short" not in link for link in links):
        sys.exit("named_batch: the batch answered %d: %s" % (answer.status, links[:2]))


def main():
    port, rounds, label = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    seconds = {"plain": [], "named": []}
    for r in range(1, rounds + 1):
        kinds = ["plain", "named"] if r % 2 else ["named", "plain"]
        for kind in kinds:
            entries = lines(label, r, kind)
            start = time.perf_counter()
            batch(connection, entries)
            seconds[kind].append(time.perf_counter() - start)
            print("names %s round %d kind %s lines %d ms %.1f" % (label, r, kind, LINES, seconds[kind][-1] * 1000),
                  flush=True)
    plain, named = statistics.median(seconds["plain"]), statistics.median(seconds["named"])
    print("names %s median of %d: plain %.1f ms, named %.1f ms, named/plain %.2f" %
          (label, rounds, plain * 1000, named * 1000, named / plain))


if __name__ == "__main__":
    main()
