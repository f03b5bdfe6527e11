#!/usr/bin/env python3
"""Every cell of a whole save's xlsx against its CSV, and the zip layer against Python's reader.

Usage: check_xlsx_against_csv.py KESTREL_CLI SAVEGEN ZIP_FIXTURE
Writes the demo save, exports all 70 columns as CSV and as xlsx with kestrel-cli, reads the
workbook back with openpyxl cell by cell (numbers as numbers, birthdays as dates), the same for a
workbook whose worksheet was deflated in small pieces (ZIP_FIXTURE), and checks archives written
by the same stream with Python's zipfile (CRCs, sizes, names, bytes), one of them in pieces.
"""
import csv
import datetime
import os
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

cli, savegen, zip_fixture = sys.argv[1:4]
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
with tempfile.TemporaryDirectory() as tmp:
    save = os.path.join(tmp, "demo.sav")
    subprocess.run([savegen, "demo", save], check=True, stdout=subprocess.DEVNULL, env=env)
    paths = {}
    for fmt in ("csv", "xlsx"):
        paths[fmt] = os.path.join(tmp, "players." + fmt)
        subprocess.run([cli, "players", save, "--columns", "all", "--sort", "UID", "-o", paths[fmt]],
                       check=True, env=env)

    with open(paths["csv"], newline="", encoding="utf-8") as f:
        table = list(csv.reader(f))
    pieces_xlsx = os.path.join(tmp, "pieces.xlsx")
    archive, pieces = os.path.join(tmp, "fixture.zip"), os.path.join(tmp, "pieces.zip")
    subprocess.run([zip_fixture, archive, pieces, save, pieces_xlsx], check=True, env=env)
    for name, path in (("kestrel-cli", paths["xlsx"]), ("in pieces", pieces_xlsx)):
        with zipfile.ZipFile(path) as z:
            expect(z.testzip() is None, f"{name}: every part's CRC")
        sheet = openpyxl.load_workbook(path).worksheets[0]
        values = [[c for c in row] for row in sheet.iter_rows(values_only=True)]
        expect(len(values) == len(table), f"{name}: {len(values)} rows in the workbook, {len(table)} in the CSV")
        expect(sheet.freeze_panes == "A2", f"{name}: frozen at {sheet.freeze_panes}")
        expect(sheet.auto_filter.ref == f"A1:BR{len(table)}", f"{name}: autofilter {sheet.auto_filter.ref}")
        for r, (got, want) in enumerate(zip(values, table)):
            expect(len(got) == len(want), f"{name}: row {r + 1}: {len(got)} cells, {len(want)} in the CSV")
            for c, (value, text) in enumerate(zip(got, want)):
                if isinstance(value, datetime.datetime):
                    same = value.date() == datetime.datetime.strptime(text, "%Y-%m-%d").date()
                elif isinstance(value, int):
                    same = r > 0 and str(value) == text
                elif value is None:
                    same = text == ""
                else:
                    same = value == (text[1:] if text[:1] == "'" else text)
                if not same:
                    expect(False, f"{name}: row {r + 1} column {c + 1}: xlsx {value!r}, CSV {text!r}")
                    break

    with zipfile.ZipFile(archive) as z:
        expect(z.testzip() is None, "every entry's CRC")
        names = [i.filename for i in z.infolist()]
        expect(names == ["small.txt", "große.xml", "empty"], f"names {names}")
        expect(z.read("small.txt") == b"hello, zip\n", "small entry")
        big = z.read("große.xml")
        expect(len(big) == 3_000_000 and big == bytes(i % 251 for i in range(3_000_000)), "large entry")
        expect(z.read("empty") == b"", "empty entry")
    with zipfile.ZipFile(pieces) as z:
        expect(z.testzip() is None, "every piece-made entry's CRC")
        expect(z.namelist() == ["patterned.bin", "four.bin"], f"names {z.namelist()}")
        run, pattern = bytearray(), bytearray()
        x = 12345
        for _ in range(20000):
            x = (x * 1103515245 + 12345) & 0xFFFFFFFF
            run.append(x >> 24)
        k = 0
        while len(pattern) < 3_000_000:
            run[(k * 7919) % len(run)] = k & 0xFF
            pattern += run
            k += 1
        expect(z.read("patterned.bin") == pattern[:3_000_000], "patterned entry")
        expect(z.read("four.bin") == pattern[:4000], "entry of four whole pieces")

for f in failures[:20]:
    print("FAIL:", f)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
