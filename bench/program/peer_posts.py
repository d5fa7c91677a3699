#!/usr/bin/env python3
"""The peers of one batch: the same form bodies posted one after another,
each on a new connection, by curl (one process, one transfer per body,
"Connection: close") and by Python's urllib. Prints one line per peer:

  peer NAME posts N total_ms T median_ms M mean_ms A

  peer_posts.py HOST:PORT BODIES_FILE WORK_DIR
"""
import statistics
import subprocess
import sys
import time
import urllib.request


def figures(name, times_ms, total_ms):
    print("peer %s posts %d total_ms %.1f median_ms %.3f mean_ms %.3f"
          % (name, len(times_ms), total_ms, statistics.median(times_ms), total_ms / len(times_ms)), flush=True)


def curl_posts(address, bodies, work_dir):
    config = work_dir + "/curl-posts.conf"
    with open(config, "w") as out:
        sections = ['output = "/dev/null"\nurl = "%s"\ndata = "%s"\nheader = "Connection: close"\n'
                    'write-out = "%%{time_total}\\n"\n' % (address, body) for body in bodies]
        out.write("next\n".join(sections))
    start = time.perf_counter()
    result = subprocess.run(["curl", "--silent", "--config", config], check=True, capture_output=True, text=True)
    total_ms = (time.perf_counter() - start) * 1000
    times_ms = [float(t) * 1000 for t in result.stdout.split()]
    figures("curl", times_ms, total_ms)


def urllib_posts(address, bodies):
    times_ms = []
    start = time.perf_counter()
    for body in bodies:
        before = time.perf_counter()
        request = urllib.request.Request(address, data=body.encode("ascii"), headers={"Connection": "close"})
        with urllib.request.urlopen(request) as answer:
            answer.read()
        times_ms.append((time.perf_counter() - before) * 1000)
    figures("urllib", times_ms, (time.perf_counter() - start) * 1000)


def main():
    host, bodies_file, work_dir = sys.argv[1:4]
    with open(bodies_file) as lines:
        bodies = [line.rstrip("\n") for line in lines]
    address = "http://%s/url.php" % host
    curl_posts(address, bodies, work_dir)
    urllib_posts(address, bodies)


if __name__ == "__main__":
    main()
