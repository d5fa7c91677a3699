#!/usr/bin/env python3
"""The summary of the program's figures of one run of scripts/bench.sh, as
Markdown tables, from the raw figures it left in RESULTS_DIR. Every figure of
several rounds is the median over the rounds; every ratio is taken within a
round first.

  summarise.py RESULTS_DIR
"""
import glob
import os
import re
import statistics
import sys


def fields(line):
    """The "key value" pairs of one line of figures."""
    words = line.split()
    return {words[i]: words[i + 1] for i in range(len(words) - 1)}


def read_fields(path, prefix=""):
    if not os.path.exists(path):
        return {}
    for line in open(path):
        if line.startswith(prefix):
            return fields(line)
    return {}


def median(values):
    return statistics.median(values) if values else float("nan")


def core(results):
    rows = [fields(line) for line in open(os.path.join(results, "core.txt"))]
    print("### Pure core, natively (Google Benchmark, median of 5)\n")
    print("| routine | input | MB/s |\n|---|---|---|")
    for row in rows:
        name, size = row["core"].split("/")
        print("| `%s` | %s | %s |" % (name.replace("BM_", ""), "%d KB" % (int(size) // 1024), row["MB_per_s"]))
    print()


def append(results):
    path = os.path.join(results, "append.txt")
    if not os.path.exists(path):
        return
    rows = [fields(line) for line in open(path)]
    base = float(rows[0]["mean_ms"])
    print("### Appending to the output box (probe of the same layout, common controls 6)\n")
    print("| variant | ms per append | against the program's way |\n|---|---|---|")
    for row in rows:
        ms = float(row["mean_ms"])
        print("| %s | %.2f | %.2f× |" % (row["variant"], ms, ms / base))
    path = os.path.join(results, "append-growth.txt")
    if os.path.exists(path):
        growth = [line for line in open(path) if line.startswith("thousand")]
        mean = float(read_fields(path, "appends")["mean_ms"])
        first, last = float(fields(growth[0])["mean_ms"]), float(fields(growth[-1])["mean_ms"])
        print("\nAs the content grows, as the program appends (%d appends): %.2f ms per append on average, %.2f ms "
              "over the first thousand, %.2f ms over the last (%.2f×)." % (1000 * len(growth), mean, first, last, last / first))
    profile = os.path.join(results, "append-profile.txt")
    if os.path.exists(profile):
        print("\nWhere the Wine process spends 600 appends (perf, by shared object): " +
              ", ".join("%s %s" % (line.split()[2], line.split()[1]) for line in open(profile)) + ".")
    print()


def end_to_end(results):
    sizes = sorted({int(m.group(1)) for m in (re.search(r"e2e-(\d+)-r", p) for p in glob.glob(results + "/e2e-*"))
                    if m})
    split = {}
    for n in sizes:
        rounds = sorted(glob.glob(os.path.join(results, "e2e-%d-r*-tessaro.txt" % n)))
        figures = {key: [] for key in ("tessaro", "bare", "curl", "urllib", "per_bare", "per_curl", "per_urllib",
                                       "first", "last", "growth", "ping_median", "ping_p99", "total", "first_post")}
        for path in rounds:
            tag = path[:-len("-tessaro.txt")]
            batch = read_fields(path, "batch")
            ping = read_fields(path, "responsiveness")
            lines = read_fields(tag + "-lines.txt")
            bare = read_fields(tag + "-bare.txt")
            curl = read_fields(tag + "-peers.txt", "peer curl")
            urllib = read_fields(tag + "-peers.txt", "peer urllib")
            if not batch or not bare:
                continue
            tessaro = float(batch["per_line_ms"])
            bare_ms = float(bare["total_ms"]) / float(bare["posts"])
            curl_ms, urllib_ms = float(curl["mean_ms"]), float(urllib["mean_ms"])
            for key, value in (("tessaro", tessaro), ("bare", bare_ms), ("curl", curl_ms), ("urllib", urllib_ms),
                               ("per_bare", tessaro / bare_ms), ("per_curl", tessaro / curl_ms),
                               ("per_urllib", tessaro / urllib_ms), ("total", float(batch["total_ms"]) / 1000),
                               ("first", float(lines["first_thousand_ms"])), ("last", float(lines["last_thousand_ms"])),
                               ("growth", float(lines["growth"])), ("first_post", float(lines["first_post_ms"])),
                               ("ping_median", float(ping["median_ms"])), ("ping_p99", float(ping["p99_ms"]))):
                figures[key].append(value)
        m = {key: median(values) for key, values in figures.items()}
        split[n] = m
        print("### A batch of %d addresses end to end (median of %d rounds)\n" % (n, len(figures["tessaro"])))
        print("| figure | value |\n|---|---|")
        print("| whole batch | %.1f s |" % m["total"])
        print("| tessaro.exe, ms per line | %.2f |" % m["tessaro"])
        print("| bare WinINet loop under Wine, ms per post | %.2f |" % m["bare"])
        print("| curl, ms per post | %.3f |" % m["curl"])
        print("| Python urllib, ms per post | %.3f |" % m["urllib"])
        print("| tessaro.exe against the bare loop | %.2f× (target 1.5×) |" % m["per_bare"])
        print("| tessaro.exe against curl | %.1f× |" % m["per_curl"])
        print("| tessaro.exe against urllib | %.1f× |" % m["per_urllib"])
        print("| first thousand lines, ms per line | %.2f |" % m["first"])
        print("| last thousand lines, ms per line | %.2f |" % m["last"])
        print("| last thousand against first | %.2f× |" % m["growth"])
        print("| click to first answer | %.0f ms |" % m["first_post"])
        print("| WM_NULL round trip, median | %.2f ms |" % m["ping_median"])
        print("| WM_NULL round trip, 99th percentile | %.2f ms (target < 50 ms) |" % m["ping_p99"])
        print()
    return split


def line_split(results, e2e):
    """A line's time cut into network, encoding, append and the rest, for the
    largest batch."""
    encode = read_fields(os.path.join(results, "encode.txt"), "encode")
    variants = {}
    if os.path.exists(os.path.join(results, "append.txt")):
        variants = {row["variant"]: row for row in map(fields, open(os.path.join(results, "append.txt")))}
    append_row = variants.get("worker-waits")
    if not e2e or not encode or not append_row:
        return
    n = max(e2e)
    m = e2e[n]
    network, encoding, append = m["bare"], float(encode["us_per_line"]) / 1000, float(append_row["mean_ms"])
    total = m["tessaro"]
    print("### Where a line's time goes, %d-address batch\n" % n)
    print("| share | ms per line |\n|---|---|")
    for label, ms in (("network: the bare WinINet loop's post", network),
                      ("encoding: SplitLines and UrlEncode under Wine", encoding),
                      ("append, as the worker waits for it (probe, %d appends)" % int(append_row["appends"]), append),
                      ("the rest: the append's growth with the content, hand-over, message pump",
                       total - network - encoding - append),
                      ("measured, whole batch", total)):
        print("| %s | %.3f |" % (label, ms))
    print()


def big(results):
    batch = read_fields(os.path.join(results, "big-tessaro.txt"), "batch")
    if not batch:
        return
    memory = read_fields(os.path.join(results, "big-tessaro.txt"), "memory")
    ping = read_fields(os.path.join(results, "big-tessaro.txt"), "responsiveness")
    lines = read_fields(os.path.join(results, "big-lines.txt"))
    print("### Big input: a paste of %d lines with %s addresses (one round)\n"
          % (10 * int(batch["expected"]), batch["expected"]))
    print("| figure | value |\n|---|---|")
    print("| output lines (all correct) | %s (%s) |" % (batch["lines"], batch["correct"]))
    print("| whole batch | %.1f s |" % (float(batch["total_ms"]) / 1000))
    print("| click to first answer (reading the paste and cutting it) | %s ms |" % lines.get("first_post_ms", "?"))
    print("| peak working set of tessaro.exe | %.1f MB |" % (float(memory["peak_working_set_kb"]) / 1024))
    print("| peak private memory of tessaro.exe | %.1f MB |" % (float(memory["peak_private_kb"]) / 1024))
    print("| WM_NULL round trip, 99th percentile | %s ms |" % ping.get("p99_ms", "?"))
    print()


def unthemed(results):
    rows = []
    for path in sorted(glob.glob(os.path.join(results, "unthemed-*-tessaro.txt")), key=lambda p: int(p.split("-")[-2])):
        tag = path[:-len("-tessaro.txt")]
        batch, bare = read_fields(path, "batch"), read_fields(tag + "-bare.txt")
        lines, ping = read_fields(tag + "-lines.txt"), read_fields(path, "responsiveness")
        if batch and bare and lines:
            bare_ms = float(bare["total_ms"]) / float(bare["posts"])
            rows.append((batch["expected"], float(batch["per_line_ms"]), bare_ms, lines["growth"], ping["p99_ms"]))
    if not rows:
        return
    print("### The same batches in a Wine prefix without its theme (one round each)\n")
    print("| addresses | tessaro.exe ms per line | bare loop ms per post | against the bare loop | "
          "last thousand against first | WM_NULL 99th percentile |\n|---|---|---|---|---|---|")
    for n, per_line, bare_ms, growth, p99 in rows:
        print("| %s | %.2f | %.2f | %.2f× | %s× | %s ms |" % (n, per_line, bare_ms, per_line / bare_ms, growth, p99))
    print()


def main():
    results = sys.argv[1]
    core(results)
    append(results)
    e2e = end_to_end(results)
    line_split(results, e2e)
    big(results)
    unthemed(results)


if __name__ == "__main__":
    main()
