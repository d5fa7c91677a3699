"""Makes the links the ends benchmark redirects to, through /api/batch of
a relay on 127.0.0.1: COUNT plain ones, COUNT with a limit on their visits
too high to be reached in the run, and COUNT that end only by time, each
kind to addresses of its own. Writes their codes, one a line, to
PREFIX.plain, PREFIX.limited and PREFIX.timed.
    python3 ending_links.py PORT COUNT PREFIX
"""

import json
import sys
import urllib.request


def make(port, kind, count, end):
    # Batches of 1,000, the most one takes.
    codes = []
    for start in range(0, count, 1000):
        urls = [f"http://{kind}.bench.example/{n}" for n in range(start, min(count, start + 1000))]
        body = json.dumps({"type": "t.cn", "urls": urls, **end}).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{port}/api/batch", body,
                                         {"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as reply:
            links = json.load(reply)["links"]
        for link in links:
            if "short" not in link:
                sys.exit(f"bench: a {kind} link was refused: {link}")
            codes.append(link["short"].rsplit("/", 1)[1])
    return codes


def main():
    port, count, prefix = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    kinds = {"plain": {}, "limited": {"max_visits": 1000000}, "timed": {"expires": 30}}
    for kind, end in kinds.items():
        with open(f"{prefix}.{kind}", "w") as out:
            out.write("\n".join(make(port, kind, count, end)) + "\n")


main()
