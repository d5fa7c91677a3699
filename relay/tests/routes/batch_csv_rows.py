"""Reads a batch's CSV from standard input as a spreadsheet user's script
would, with Python's csv module, and prints what it found as JSON: whether
the bytes began with UTF-8's byte-order mark, and every row's cells."""

import csv
import io
import json
import sys

data = sys.stdin.buffer.read()
bom = data.startswith(b"\xef\xbb\xbf")
# utf-8-sig drops the mark, as a spreadsheet does; strict decoding fails
# the run on anything that is not UTF-8.
text = data.decode("utf-8-sig")
rows = list(csv.reader(io.StringIO(text, newline=""), dialect="excel"))
json.dump({"bom": bom, "crlf": text.count("\r\n") == len(rows), "rows": rows}, sys.stdout, ensure_ascii=False)
