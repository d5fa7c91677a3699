#!/usr/bin/env python3
"""The page of a batch of 1,000 links with visits on each of the last 30
days, and its CSV.

    batch_page.py archive FILE    writes an archive of those links and
                                  their batch (tessaro-relay import reads
                                  it) and prints the batch's id
    batch_page.py measure PORT ID ROUNDS LABEL
                                  GETs /b/ID and /b/ID.csv ROUNDS times
                                  each over one kept-alive connection;
                                  prints each time, then the medians

The days are those of the pages' clock (UTC+8) ending today, so that all
30,000 rows of visits are on the page.
"""
import datetime
import http.client
import json
import statistics
import sys
import time

LINKS = 1000
DAYS = 30
BATCH_ID = "BenchBatch0123456789AB"


def archive(path):
    today = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=8)).date()
    days = [(today - datetime.timedelta(days=d)).isoformat() for d in range(DAYS)]
    made = (datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=1)).strftime("%Y-%m-%dT%H:%M:%SZ")
    lines = []
    with open(path, "w", encoding="utf-8") as out:
        for n in range(LINKS):
            code = "bp%05d" % n
            # As pasted, and as the relay stores it.
            url = "www.example.cn/campaign/%d?q=中文" % n
            stored = "http://www.example.cn/campaign/%d?q=%%E4%%B8%%AD%%E6%%96%%87" % n
            visits = {day: 1 + (n + i) % 17 for i, day in enumerate(days)}
            out.write(json.dumps({"code": code, "type": "t.cn", "address": stored, "created": made,
                                  "visits": visits}, ensure_ascii=False) + "\n")
            lines.append({"url": url, "link": "http://127.0.0.1/" + code, "code": code})
        out.write(json.dumps({"batch": BATCH_ID, "created": made, "content": {"type": "t.cn", "lines": lines}},
                             ensure_ascii=False) + "\n")
    print(BATCH_ID)


def get(connection, path, rows):
    connection.request("GET", path)
    answer = connection.getresponse()
    body = answer.read()
    if answer.status != 200 or body.count(rows[0]) != rows[1]:
        sys.exit("batch_page: %s answered %d with %d rows" % (path, answer.status, body.count(rows[0])))
    return len(body)


def measure(port, batch, rounds, label):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    kinds = {"page": ("/b/" + batch, (b'<tr><td class="number">', LINKS)),
             "csv": ("/b/" + batch + ".csv", (b"\r\n", LINKS + 1))}
    seconds = {kind: [] for kind in kinds}
    for r in range(1, rounds + 1):
        for kind, (path, rows) in kinds.items():
            start = time.perf_counter()
            size = get(connection, path, rows)
            seconds[kind].append(time.perf_counter() - start)
            print("batch page %s round %d %s %d bytes ms %.1f" % (label, r, kind, size, seconds[kind][-1] * 1000),
                  flush=True)
    print("batch page %s median of %d, %d links, %d days of visits: page %.1f ms, csv %.1f ms" %
          (label, rounds, LINKS, DAYS, statistics.median(seconds["page"]) * 1000,
           statistics.median(seconds["csv"]) * 1000))


if __name__ == "__main__":
    if sys.argv[1] == "archive":
        archive(sys.argv[2])
    else:
        measure(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5])
