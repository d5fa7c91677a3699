#!/usr/bin/env python3
"""One POST /api/batch of COUNT new addresses on COUNT distinct hosts never
asked before (RUN tells the runs apart), to a relay screening them with
--dnsbl; prints its wall time and how many lines came back linked.

    moderation_batch.py PORT COUNT RUN
"""
import http.client
import json
import sys
import time


def main():
    port, count, run = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    urls = ["http://h%d-%s.example.cn/page" % (n, run) for n in range(count)]
    body = json.dumps({"type": "t.cn", "urls": urls})
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    started = time.monotonic()
    connection.request("POST", "/api/batch", body, {"Content-Type": "application/json"})
    answer = connection.getresponse()
    links = json.loads(answer.read())["links"]
    took = time.monotonic() - started
    if answer.status != 200:
        sys.exit("moderation_batch: answered %d" % answer.status)
    linked = sum(1 for link in links if "short" in link)
    print("batch run %s lines %d linked %d seconds %.3f" % (run, count, linked, took))


if __name__ == "__main__":
    main()
