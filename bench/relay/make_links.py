#!/usr/bin/env python3
"""Posts COUNT new addresses to a local relay over one kept-alive connection
and writes the codes of their links, one a line, for the redirect runs.

    make_links.py PORT COUNT OUT
"""
import http.client
import sys


def main():
    port, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    headers = {"Content-Type": "application/x-www-form-urlencoded"}
    with open(out, "w") as codes:
        for n in range(count):
            body = "url=http%%3A%%2F%%2Fwww.example.cn%%2Fpage%%3Fn%%3D%d&type=t.cn" % n
            connection.request("POST", "/url.php", body, headers)
            answer = connection.getresponse()
            link = answer.read().decode("ascii", "replace")
            if answer.status != 200:
                sys.exit("make_links: post %d answered %d" % (n, answer.status))
            codes.write(link.rsplit("/", 1)[1] + "\n")


if __name__ == "__main__":
    main()
