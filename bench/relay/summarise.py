#!/usr/bin/env python3
"""The tables of the relay's benchmarks, in Markdown, from the raw lines
bench/relay/run.sh leaves in RESULTS_DIR, with the targets checked.

    summarise.py RESULTS_DIR
"""
import os
import statistics
import sys

KINDS = (("create", "POST /url.php, new address"), ("redirect", "GET /<code>"))
TARGETS = {"old": "relay of before", "new": "relay here", "nginx": "nginx"}


def rows(path):
    """Each line as its first word and a dict of the name/value pairs after it."""
    if not os.path.exists(path):
        return []
    out = []
    for line in open(path):
        words = line.split()
        if len(words) % 2 == 1:
            out.append(dict(zip(words[1::2], words[2::2]), what=words[0]))
    return out


def throughput(results):
    table = {}
    for row in rows(os.path.join(results, "throughput.txt")):
        key = (row["kind"], int(row["connections"]), row["target"])
        table.setdefault(key, []).append(float(row["rps"]))
    if not table:
        return {}
    rounds = max(len(v) for v in table.values())
    print("### Throughput under wrk (--sync full), median of %d rounds\n" % rounds)
    print("| request | connections | relay of before req/s | relay here req/s | nginx req/s | here / nginx | here / before |")
    print("|---|---|---|---|---|---|---|")
    medians = {}
    for kind, label in KINDS:
        for c in sorted({k[1] for k in table}):
            old, new, nginx = (statistics.median(table.get((kind, c, t), [0])) for t in ("old", "new", "nginx"))
            medians[(kind, c)] = (old, new, nginx)
            print("| %s | %d | %.0f | %.0f | %.0f | %.3f | %.2f |" %
                  (label, c, old, new, nginx, new / nginx if nginx else 0, new / old if old else float("inf")))
    print()
    return medians


def slow(results):
    found = rows(os.path.join(results, "slow.txt"))
    if not found:
        return {}
    held = found[0]["held"]
    print("### At 64 connections while %s slow connections are held (wrk --latency, 2 s time-out)\n" % held)
    print("| request | relay | answered | req/s | 99th percentile | timed out | error answers |")
    print("|---|---|---|---|---|---|---|")
    p99 = {}
    for row in found:
        label = dict(KINDS)[row["kind"]]
        latency = "none answered" if row["p99_ms"] == "none" else "%.2f ms" % float(row["p99_ms"])
        p99[(row["target"], row["kind"])] = row["p99_ms"]
        print("| %s | %s | %s | %.0f | %s | %s | %s |" % (label, TARGETS[row["target"]], row["answered"],
                                                        float(row["rps"]), latency, row["timeouts"],
                                                        row["error_answers"]))
    print()
    return p99


def memory(results):
    found = rows(os.path.join(results, "memory.txt"))
    if not found:
        return
    row = found[0]
    print("### Resident size of the relay here with %s idle kept-alive connections\n" % row["idle"])
    print("| before | with them | per connection |\n|---|---|---|")
    print("| %.1f MB | %.1f MB | %.1f KB |\n" % (int(row["rss_before_kb"]) / 1024, int(row["rss_after_kb"]) / 1024,
                                                  int(row["bytes_per_connection"]) / 1024))


def targets(medians, p99):
    print("### Targets\n")
    if (("redirect", 64)) in medians:
        old, new, nginx = medians[("redirect", 64)]
        ratio = new / nginx if nginx else 0
        print("- redirects at 64 connections at least 0.6 of nginx: %.3f, %s" % (ratio, "met" if ratio >= 0.6 else "missed"))
    low = [c for (kind, c), (old, new, _) in sorted(medians.items()) if kind == "create" and new < old]
    if medians:
        print("- creation not below the relay of before at any connection count: %s" %
              ("met" if not low else "missed at %s connections" % ", ".join(map(str, low))))
    for kind, label in KINDS:
        value = p99.get(("new", kind))
        if value is not None:
            met = value != "none" and float(value) < 100
            print("- %s, 99th percentile under 100 ms with the slow crowd held: %s, %s" %
                  (label, "none answered" if value == "none" else "%.2f ms" % float(value), "met" if met else "missed"))
    print()


def main():
    results = sys.argv[1]
    medians = throughput(results)
    p99 = slow(results)
    memory(results)
    targets(medians, p99)


if __name__ == "__main__":
    main()
