#!/usr/bin/env python3
"""Writes COUNT links as the relay's export lines for the admin overview's
benchmark: a busy day of RECENT links in the last 24 hours, the rest over
the year before; hosts and creator marks drawn unevenly (a few big ones, a
long tail), as a public relay sees them; visits today on one link in five.

    admin_links.py COUNT RECENT TODAY > links.jsonl   (TODAY: YYYY-MM-DD)
"""
import datetime
import json
import random
import sys

from make_archive import code_of


def main():
    count, recent, today = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(28)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    hosts = ["www.site%d.example.cn" % n for n in range(5000)]
    marks = ["%016x" % rng.getrandbits(64) for _ in range(20000)]
    out = sys.stdout
    for n in range(count):
        code = code_of(n)
        # Oldest first, as a relay writes them: the busy day last.
        if n < count - recent:
            age = 86400 + (count - recent - n) * (365 * 86400 // max(1, count - recent))
        else:
            age = (count - n) * 86400 // max(1, recent)
        created = now - datetime.timedelta(seconds=age)
        host = hosts[min(len(hosts) - 1, int(rng.paretovariate(1.2)) - 1)]
        line = {"code": code, "type": "t.cn", "address": "http://%s/page/%d" % (host, n),
                "created": created.strftime("%Y-%m-%dT%H:%M:%SZ"),
                "visits": {today: 1 + n % 40} if n % 5 == 0 else {},
                "creator": marks[min(len(marks) - 1, int(rng.paretovariate(1.1)) - 1)]}
        out.write(json.dumps(line, separators=(",", ":")))
        out.write("\n")


if __name__ == "__main__":
    main()
