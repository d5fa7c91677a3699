#!/usr/bin/env python3
"""The table of bench/relay/fleet.sh from its raw lines: the median of the
rounds, and in brackets the lowest and the highest, so that a machine busy
with other work shows; then the two ratios its targets are about.

    summarise_fleet.py FLEET_TXT
"""
import statistics
import sys

SETUPS = [
    ("pg1", "1 relay, PostgreSQL"),
    ("pg2", "2 relays, PostgreSQL"),
    ("pg4", "4 relays, PostgreSQL"),
    ("sqlite", "1 relay, SQLite file"),
    ("fixed", "nginx, fixed answers"),
    ("proxied", "the site in front of nginx's fixed answers"),
    ("bare", "bare SQLite insert loop, transactions as large as the connection count (no HTTP)"),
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

    def cell(key):
        values = figures[key]
        return "%.0f (%.0f to %.0f)" % (median[key], min(values), max(values))

    print("| setup | new links/s | redirects/s | redirects / nginx's fixed 301 | error answers |")
    print("|---|---|---|---|---|")
    for setup, label in SETUPS:
        create = median.get((setup, "create"))
        redirect = median.get((setup, "redirect"))
        if create is None:
            continue
        ratio = "%.2f" % (redirect / fixed_redirect) if fixed_redirect and redirect else "-"
        bad = errors.get((setup, "create"), 0) + errors.get((setup, "redirect"), 0)
        print("| %s | %s | %s | %s | %d |" % (label, cell((setup, "create")),
                                              cell((setup, "redirect")) if redirect else "-", ratio, bad))
    one, four = median.get(("pg1", "create")), median.get(("pg4", "create"))
    if one and four:
        print()
        print("New links, 4 relays against 1: %.2fx (target 1.7x)." % (four / one))
    sqlite, bare = median.get(("sqlite", "create")), median.get(("bare", "create"))
    if sqlite and bare:
        print("New links, 1 relay on a file against the bare insert loop: %.2f." % (sqlite / bare))
    for setup, label in (("pg1", "1 relay"), ("pg4", "4 relays")):
        if fixed_redirect and median.get((setup, "redirect")):
            print("Redirects of cached codes, %s against nginx's fixed 301: %.2f (target 0.5)."
                  % (label, median[(setup, "redirect")] / fixed_redirect))


if __name__ == "__main__":
    main()
