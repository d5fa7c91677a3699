#!/usr/bin/env python3
"""The table of bench/relay/targets.sh from its raw lines: each target's
figures (medians of the rounds, lowest and highest in brackets), its ratio
(the median of the rounds' own ratios) and whether it is met.

    summarise_targets.py TARGETS_TXT
"""
import statistics
import sys

# The one relay over PostgreSQL before: the target is twice this.
ONE_RELAY_BEFORE = 35500


def read(path):
    """{(setup, kind, connections): [req/s of each round]}, error answers."""
    figures, errors = {}, 0
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if words[:1] != ["targets"]:
                continue
            fields = dict(zip(words[1::2], words[2::2]))
            key = (fields["setup"], fields["kind"], int(fields["connections"]))
            figures.setdefault(key, []).append(float(fields["rps"]))
            errors += int(fields["error_answers"])
    return figures, errors


def main():
    figures, errors = read(sys.argv[1])
    median = {key: statistics.median(values) for key, values in figures.items()}

    def figure(key):
        values = figures.get(key)
        if not values:
            return "-"
        return "%.0f (%.0f to %.0f)" % (median[key], min(values), max(values))

    # Each round's own ratio, then their median: the load of the machine
    # changes between rounds, far less within one.
    def ratio(top, bottom):
        pairs = [(a, b) for a, b in zip(figures.get(top, []), figures.get(bottom, [])) if b]
        return statistics.median(a / b for a, b in pairs) if pairs else None

    def verdict(values, least):
        return "met" if values and all(v is not None and v >= least for v in values) else "missed"

    def shown(values):
        return " / ".join("-" if v is None else "%.2f" % v for v in values)

    rows = []
    file_ratios = [ratio(("file", "create", c), ("bare", "create", c)) for c in (64, 256)]
    more = median.get(("file", "create", 256), 0) >= median.get(("file", "create", 64), 1)
    rows.append(("new links on a file ÷ the bare loop (groups of 64, 256), 64 / 256 connections",
                 "relay %s / %s; bare %s / %s" % (figure(("file", "create", 64)), figure(("file", "create", 256)),
                                                  figure(("bare", "create", 64)), figure(("bare", "create", 256))),
                 shown(file_ratios), "≥ 0.8 at both, and 256 ≥ 64",
                 "met" if verdict(file_ratios, 0.8) == "met" and more else "missed"))
    threads = [ratio(("threads16", "create", 256), ("threads64", "create", 256))]
    rows.append(("new links at 256 connections, --threads 16 ÷ --threads 64",
                 "%s against %s" % (figure(("threads16", "create", 256)), figure(("threads64", "create", 256))),
                 shown(threads), "≥ 0.95", verdict(threads, 0.95)))
    redirects = [ratio(("relay", "redirect", c), ("nginx", "redirect", c)) for c in (1, 64, 256)]
    rows.append(("redirects ÷ nginx's fixed 301, 1 / 64 / 256 connections",
                 "relay %s; nginx %s" % (" / ".join(figure(("relay", "redirect", c)) for c in (1, 64, 256)),
                                         " / ".join(figure(("nginx", "redirect", c)) for c in (1, 64, 256))),
                 shown(redirects), "≥ 0.95 at each", verdict(redirects, 0.95)))
    if any(key[0] == "before" for key in figures):
        before = [ratio(("before", "redirect", c), ("nginx", "redirect", c)) for c in (1, 64, 256)]
        rows.append(("redirects of the relay of before (BENCH_RELAY_BEFORE) ÷ nginx's fixed 301, 1 / 64 / 256",
                     " / ".join(figure(("before", "redirect", c)) for c in (1, 64, 256)),
                     shown(before), "≥ 0.95 at each", verdict(before, 0.95)))
    fleet = [ratio(("pg4", "create", 64), ("pgbench", "create", 32))]
    rows.append(("4 relays over PostgreSQL through the site, 64 connections ÷ pgbench, 16 rows a transaction, "
                 "32 connections", "%s against %s rows/s" % (figure(("pg4", "create", 64)),
                                                           figure(("pgbench", "create", 32))),
                 shown(fleet), "≥ 0.5", verdict(fleet, 0.5)))
    one = median.get(("pg1", "create", 64))
    one_ratio = [one / ONE_RELAY_BEFORE if one else None]
    rows.append(("1 relay over PostgreSQL through the site, 64 connections",
                 figure(("pg1", "create", 64)), shown(one_ratio) + "× of %d" % ONE_RELAY_BEFORE, "≥ 2×",
                 verdict(one_ratio, 2.0)))

    print("| target | figures/s | ratio | target | |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| %s | %s | %s | %s | **%s** |" % row)
    print()
    print("Error answers in all runs: %d." % errors)


if __name__ == "__main__":
    main()
