#!/usr/bin/env python3
"""What the creator mark costs on disk: COUNT links imported into two new
database files by the relay's own import, alike but for a mark on each
link of the second; prints both files' sizes (pages in use after a
checkpoint) and the difference per link.

    creator_mark_bytes.py RELAY_BINARY DIR COUNT
"""
import os
import random
import sqlite3
import subprocess
import sys


def lines(count, marked):
    random.seed(7)
    for n in range(count):
        mark = "%016x" % random.getrandbits(64)
        line = ('{"code":"M%06d","type":"t.cn","address":"http://www.example.cn/page?n=%d",'
                '"created":"2026-12-30T12:00:00Z","visits":{}' % (n, n))
        yield line + (',"creator":"%s"}\n' % mark if marked else "}\n")


def size(path):
    db = sqlite3.connect(path)
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    pages = db.execute("PRAGMA page_count").fetchone()[0] - db.execute("PRAGMA freelist_count").fetchone()[0]
    page = db.execute("PRAGMA page_size").fetchone()[0]
    db.close()
    return pages * page


def main():
    binary, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sizes = {}
    for marked in (False, True):
        path = os.path.join(folder, "marks-%s.db" % ("on" if marked else "off"))
        subprocess.run([binary, "import", "--db", path], input="".join(lines(count, marked)).encode(),
                       check=True, stdout=subprocess.DEVNULL)
        sizes[marked] = size(path)
    print("mark bytes links %d unmarked %d marked %d per_link %.1f" %
          (count, sizes[False], sizes[True], (sizes[True] - sizes[False]) / count))


if __name__ == "__main__":
    main()
