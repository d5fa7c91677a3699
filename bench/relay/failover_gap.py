#!/usr/bin/env python3
"""Posts new addresses to a relay one after another while its primary
database server is stopped (pg_ctl -m immediate) and, a second later, its
standby promoted; prints the time from the stop to the first post answered
with a link, and how many posts were refused meanwhile.

Usage: failover_gap.py RELAY_PORT PG_CTL PRIMARY_DATA STANDBY_DATA"""
import http.client
import os
import subprocess
import sys
import threading
import time
import urllib.parse


def as_server(command):
    if os.geteuid() == 0:
        command = ["runuser", "-u", "postgres", "--"] + command
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    port, pg_ctl, primary, standby = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    stopped_at = None
    stop_returned = None
    first_after = None
    refused = 0
    done = threading.Event()

    def post_until_back():
        nonlocal first_after, refused
        n = 0
        deadline = time.monotonic() + 60
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        while not done.is_set() and time.monotonic() < deadline:
            sent = time.monotonic()
            body = "url=" + urllib.parse.quote("http://gap.example/%d" % n, safe="") + "&type=t.cn"
            try:
                connection.request("POST", "/url.php", body, {"Content-Type": "application/x-www-form-urlencoded"})
                reply = connection.getresponse()
                reply.read()
                status = reply.status
            except (OSError, http.client.HTTPException):
                connection.close()
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                status = 0
            now = time.monotonic()
            if status == 200:
                n += 1
                # Only a post sent once the server was down: one sent before
                # may have been committed before the stop.
                if stop_returned is not None and sent >= stop_returned and first_after is None:
                    first_after = now
                    done.set()
            else:
                refused += 1
                time.sleep(0.005)  # a client's short pause before it tries again

    poster = threading.Thread(target=post_until_back)
    poster.start()
    time.sleep(1)  # posts answered before the stop
    stopped_at = time.monotonic()
    as_server([pg_ctl, "-D", primary, "-m", "immediate", "-w", "stop"])
    stop_returned = time.monotonic()
    # An operator's, or a failover manager's, second to decide.
    time.sleep(max(0.0, stopped_at + 1.0 - time.monotonic()))
    promote_from = time.monotonic()
    as_server([pg_ctl, "-D", standby, "-w", "promote"])
    promoted_at = time.monotonic()
    poster.join()
    if first_after is None:
        print("failover: no post answered within a minute of the stop")
        sys.exit(1)
    print("failover stop_to_promoted_s %.3f promote_s %.3f stop_to_first_link_s %.3f promoted_to_first_link_s %.3f "
          "refused_posts %d" % (promoted_at - stopped_at, promoted_at - promote_from, first_after - stopped_at,
                                first_after - promoted_at, refused))


main()
