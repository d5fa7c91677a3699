#!/usr/bin/env python3
"""Writes COUNT links as the relay's export lines, for the import and
export benchmark: addresses of varied length, one in ten with Chinese
text, one in three with visits on a few days.

    make_archive.py COUNT > links.jsonl
"""
import json
import sys


def code_of(n):
    """The 7-letter code of the `n`th link, distinct for every n."""
    alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    code, rest = "", n + 3_500_000_000
    for _ in range(7):
        code += alphabet[rest % 62]
        rest //= 62
    return code


def main():
    count = int(sys.argv[1])
    types = ("t.cn", "dwz.cn", "is.gd")
    out = sys.stdout
    for n in range(count):
        code = code_of(n)
        address = "http://www.example.cn/page/%d?ref=%s" % (n, "x" * (n % 90))
        if n % 10 == 0:
            address += "&q=%E4%B8%AD%E6%96%87"
        visits = {}
        if n % 3 == 0:
            for day in range(1 + n % 4):
                visits["2026-12-%02d" % (1 + day)] = 1 + (n + day) % 50
        line = {"code": code, "type": types[n % 3], "address": address,
                "created": "2026-11-%02dT%02d:%02d:%02dZ" % (1 + n % 28, n % 24, n % 60, (n // 7) % 60),
                "visits": visits}
        out.write(json.dumps(line, separators=(",", ":"), ensure_ascii=False))
        out.write("\n")


if __name__ == "__main__":
    main()
