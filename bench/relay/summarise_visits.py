#!/usr/bin/env python3
"""The tables of bench/relay/visits.sh from its raw lines: the median of the
rounds with the lowest and the highest in brackets, and the ratios its
targets are about.

    summarise_visits.py VISITS_TXT
"""
import statistics
import sys


def fields(words):
    return dict(zip(words[1::2], words[2::2]))


def main():
    rps, answered, errors, seconds = {}, {}, {}, {}
    counted = None
    with open(sys.argv[1]) as lines:
        for line in lines:
            words = line.split()
            if words[:2] == ["visits", "counted"]:
                counted = int(words[2])
            elif words[:2] == ["visits", "round"]:
                f = fields(words)
                rps.setdefault(f["relay"], []).append(float(f["rps"]))
                answered[f["relay"]] = answered.get(f["relay"], 0) + int(f["answered"])
                errors[f["relay"]] = errors.get(f["relay"], 0) + int(f["error_answers"])
            elif words[:2] == ["batch", "round"]:
                f = fields(words)
                seconds.setdefault(f["kind"], []).append(float(f["seconds"]))

    def cell(values, scale=1.0, form="%.0f"):
        return (form + " (" + form + " to " + form + ")") % (
            statistics.median(values) * scale, min(values) * scale, max(values) * scale)

    print("| relay | redirects/s | answered in all | error answers |")
    print("|---|---|---|---|")
    for name, label in (("quiet", "--count-visits no"), ("counting", "--count-visits yes")):
        if name in rps:
            print("| %s | %s | %d | %d |" % (label, cell(rps[name]), answered[name], errors[name]))
    if "quiet" in rps and "counting" in rps:
        ratio = statistics.median(rps["counting"]) / statistics.median(rps["quiet"])
        print()
        print("Redirects with counting against without: %.2f (target 0.9)." % ratio)
    if counted is not None and "counting" in answered:
        print("Visits counted by the counting relay: %d, answers wrk read to the end: %d." %
              (counted, answered["counting"]))
    if seconds:
        print()
        print("| 1,000 new addresses, one connection | time (ms) | links/s |")
        print("|---|---|---|")
        for kind, label in (("posts", "1,000 posts to /url.php"), ("batch", "one POST /api/batch")):
            if kind in seconds:
                links = [1000 / s for s in seconds[kind]]
                print("| %s | %s | %s |" % (label, cell(seconds[kind], 1000), cell(links)))
        if "posts" in seconds and "batch" in seconds:
            print()
            print("The batch against the posts: %.1fx as fast." %
                  (statistics.median(seconds["posts"]) / statistics.median(seconds["batch"])))


if __name__ == "__main__":
    main()
