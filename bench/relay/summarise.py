#!/usr/bin/env python3
"""The tables of the relay's benchmarks, in Markdown, from the raw lines
bench/relay/run.sh leaves in RESULTS_DIR, with the targets checked.

    summarise.py RESULTS_DIR
"""
import os
import statistics
import sys

KINDS = (("create", "POST /url.php, new address"), ("redirect", "GET /<code>"))
TARGETS = {"relay": "relay", "nginx": "nginx", "bare": "bare insert loop"}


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


def ratio(a, b):
    return a / b if b else 0.0


def throughput(results):
    """Prints the table; answers {(kind, connections): medians and ratios}.
    Each ratio is taken inside one round, then the median of the rounds."""
    table = {}
    for row in rows(os.path.join(results, "throughput.txt")):
        key = (row["kind"], int(row["connections"]), row["target"])
        table.setdefault(key, {})[row["round"]] = float(row["rps"])
    if not table:
        return {}
    rounds = max(len(v) for v in table.values())
    print("### Throughput under wrk (--sync full), median of %d rounds\n" % rounds)
    print("New links beside the bare insert loop: SQLite alone on a new file of the same disk, committing "
          "transactions as large as the connection count, in the same round.\n")
    print("| request | connections | relay req/s | nginx req/s | bare loop inserts/s | relay / nginx | relay / bare loop |")
    print("|---|---|---|---|---|---|---|")
    medians = {}
    for kind, label in KINDS:
        for c in sorted({k[1] for k in table}):
            by_round = {t: table.get((kind, c, t), {}) for t in ("relay", "nginx", "bare")}
            relay, nginx, bare = (statistics.median(v.values()) if v else 0.0 for v in by_round.values())
            per_round = lambda other: [ratio(r, by_round[other][n]) for n, r in by_round["relay"].items()
                                       if n in by_round[other]]
            to_nginx = statistics.median(per_round("nginx") or [0.0])
            to_bare = statistics.median(per_round("bare") or [0.0])
            medians[(kind, c)] = {"relay": relay, "nginx": nginx, "bare": bare, "to_nginx": to_nginx,
                                  "to_bare": to_bare}
            print("| %s | %d | %.0f | %.0f | %s | %.3f | %s |" %
                  (label, c, relay, nginx, "%.0f" % bare if bare else "", to_nginx,
                   "%.2f" % to_bare if bare else ""))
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
    print("### Resident size of the relay with %s idle kept-alive connections\n" % row["idle"])
    print("| before | with them | per connection |\n|---|---|---|")
    print("| %.1f MB | %.1f MB | %.1f KB |\n" % (int(row["rss_before_kb"]) / 1024, int(row["rss_after_kb"]) / 1024,
                                                  int(row["bytes_per_connection"]) / 1024))


def targets(medians, p99):
    print("### Targets\n")
    if ("redirect", 64) in medians:
        value = medians[("redirect", 64)]["to_nginx"]
        print("- redirects at 64 connections at least 0.6 of nginx: %.3f, %s" % (value, "met" if value >= 0.6 else "missed"))
    for c in (64, 256):
        if ("create", c) in medians:
            value = medians[("create", c)]["to_bare"]
            print("- new links at %d connections at least 0.7 of the bare loop with transactions of %d: %.2f, %s" %
                  (c, c, value, "met" if value >= 0.7 else "missed"))
    creates = [(c, m["relay"]) for (kind, c), m in sorted(medians.items()) if kind == "create"]
    fewer = [c for (_, before), (c, now) in zip(creates, creates[1:]) if now < before]
    if creates:
        print("- more connections never fewer new links: %s" %
              ("met" if not fewer else "missed at %s connections" % ", ".join(map(str, fewer))))
    for kind, label in KINDS:
        value = p99.get(("relay", kind))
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
