#!/usr/bin/env python3
"""Every cell of a whole save's xlsx against its CSV, and the zip layer against Python's reader.

Usage: check_xlsx_against_csv.py KESTREL_CLI SAVEGEN ZIP_FIXTURE
Writes the demo save, exports all 70 columns as CSV and as xlsx with kestrel-cli, reads the
workbook back with openpyxl cell by cell (numbers as numbers, birthdays as dates), and checks a
zip64 archive written by the same stream with Python's zipfile (CRCs, sizes, names).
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
    sheet = openpyxl.load_workbook(paths["xlsx"]).worksheets[0]
    values = [[c for c in row] for row in sheet.iter_rows(values_only=True)]
    expect(len(values) == len(table), f"{len(values)} rows in the workbook, {len(table)} in the CSV")
    expect(sheet.freeze_panes == "A2", f"frozen at {sheet.freeze_panes}")
    expect(sheet.auto_filter.ref == f"A1:BR{len(table)}", f"autofilter {sheet.auto_filter.ref}")
    for r, (got, want) in enumerate(zip(values, table)):
        expect(len(got) == len(want), f"row {r + 1}: {len(got)} cells, {len(want)} in the CSV")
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
                expect(False, f"row {r + 1} column {c + 1}: xlsx {value!r}, CSV {text!r}")
                break

    archive = os.path.join(tmp, "fixture.zip")
    subprocess.run([zip_fixture, archive], check=True)
    with zipfile.ZipFile(archive) as z:
        expect(z.testzip() is None, "every entry's CRC")
        names = [i.filename for i in z.infolist()]
        expect(names == ["small.txt", "große.xml", "empty"], f"names {names}")
        expect(z.read("small.txt") == b"hello, zip\n", "small entry")
        big = z.read("große.xml")
        expect(len(big) == 3_000_000 and big == bytes(i % 251 for i in range(3_000_000)), "large entry")
        expect(z.read("empty") == b"", "empty entry")

for f in failures[:20]:
    print("FAIL:", f)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
