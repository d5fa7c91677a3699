#!/usr/bin/env python3
"""The table of bench/relay/fleet.sh from its raw lines, medians of the
rounds, with the two ratios its targets are about.

    summarise_fleet.py FLEET_TXT
"""
import os
import statistics
import sys

IO_THREADS = max(1, os.cpu_count() // 4)

SETUPS = [
    ("pg1", "1 relay, PostgreSQL"),
    ("pg2", "2 relays, PostgreSQL"),
    ("pg4", "4 relays, PostgreSQL"),
    ("pg4io", "4 relays, PostgreSQL, --io-threads %s" % IO_THREADS),
    ("sqlite", "1 relay, SQLite file"),
    ("fixed", "nginx, fixed answers"),
    ("proxied", "the site in front of nginx's fixed answers"),
]


def read(path):
    """{(setup, kind): [req/s of each round]} and the error answers seen."""
    figures, errors = {}, {}
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if words[:2] != ["fleet", "setup"]:
                continue
            fields = dict(zip(words[1::2], words[2::2]))
            key = (fields["setup"], fields["kind"])
            figures.setdefault(key, []).append(float(fields["rps"]))
            errors[key] = errors.get(key, 0) + int(fields["error_answers"])
    return figures, errors


def main():
    figures, errors = read(sys.argv[1])
    median = {key: statistics.median(values) for key, values in figures.items()}
    fixed_redirect = median.get(("fixed", "redirect"))
    print("| setup | new links/s | redirects/s | redirects / nginx's fixed 301 | error answers |")
    print("|---|---|---|---|---|")
    for setup, label in SETUPS:
        create = median.get((setup, "create"))
        redirect = median.get((setup, "redirect"))
        if create is None or redirect is None:
            continue
        ratio = "%.2f" % (redirect / fixed_redirect) if fixed_redirect else "-"
        bad = errors.get((setup, "create"), 0) + errors.get((setup, "redirect"), 0)
        print("| %s | %.0f | %.0f | %s | %d |" % (label, create, redirect, ratio, bad))
    one, four = median.get(("pg1", "create")), median.get(("pg4", "create"))
    if one and four:
        print()
        print("New links, 4 relays against 1: %.2fx (target 1.7x)." % (four / one))
    four_shared = median.get(("pg4io", "create"))
    if one and four_shared:
        print("New links, 4 relays with --io-threads %d against 1: %.2fx." % (IO_THREADS, four_shared / one))
    for setup, label in (("pg1", "1 relay"), ("pg4", "4 relays"), ("pg4io", "4 relays, --io-threads %d" % IO_THREADS)):
        if fixed_redirect and median.get((setup, "redirect")):
            print("Redirects of cached codes, %s against nginx's fixed 301: %.2f (target 0.5)."
                  % (label, median[(setup, "redirect")] / fixed_redirect))


if __name__ == "__main__":
    main()
