#!/usr/bin/env python3
"""Reads Kestrel's xlsx back with openpyxl and its CSV with Python's csv module.

Usage: check_xlsx.py XLSX_FIXTURE  (the program that writes both files)
"""
import csv
import datetime
import os
import subprocess
import sys
import tempfile

import openpyxl

TITLES = ["UID", "Name", "Nation", "Brithday", "Club", "PA", "适应", "球员信息", "球员属性"]
# By PA descending; the cut astral character is U+FFFD, the birthday a date, the offsets text.
ROWS = [
    [1, "Zoë Núñez", "España", datetime.datetime(2001, 3, 1), "Club Atlético", 170, -5, "000342E9", "1E5"],
    [2, "李明", "中国", datetime.datetime(1999, 12, 31), "上海海港足球俱乐部", 160, 12, "000342E9", "1E5"],
    [3, "Cut \ufffd", "Emoji", None, "\U0001F600 FC", 150, 0, "000342E9", "1E5"],
    [4, "=1+2", "@x", None, "-Club,with comma", 140, 20, "000342E9", "1E5"],
    [5, "Early", "X", datetime.datetime(1900, 2, 27), "Y", 130, 1, "000342E9", "1E5"],
]

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    xlsx, csv_path = os.path.join(tmp, "players.xlsx"), os.path.join(tmp, "players.csv")
    subprocess.run([sys.argv[1], xlsx, csv_path], check=True)

    book = openpyxl.load_workbook(xlsx)
    sheet = book.worksheets[0]
    cells = [[c for c in row] for row in sheet.iter_rows()]
    values = [[c.value for c in row] for row in cells]
    expect(values[0] == TITLES, f"title row {values[0]}")
    expect(all(c.font.b for c in cells[0]), "title row is bold")
    expect(not any(c.font.b for c in cells[1]), "records are not bold")
    expect(sheet.freeze_panes == "A2", f"frozen at {sheet.freeze_panes}")
    expect(sheet.auto_filter.ref == "A1:I6", f"autofilter {sheet.auto_filter.ref}")

    for got, want in zip(values[1:], ROWS):
        # A date outside Excel's calendar (1850) stays the CSV's text.
        want = [g if (w is None and isinstance(g, str) and g) else w for g, w in zip(got, want)]
        expect(got == want, f"row {got} != {want}")
    expect(len(values) == 1 + len(ROWS), f"{len(values)} rows")
    for row in cells[1:]:
        expect(row[0].data_type == "n" and isinstance(row[0].value, int), f"UID {row[0].value!r} is a number")
        expect(row[6].data_type == "n", f"personality {row[6].value!r} is a number")
        for c in (row[1], row[2], row[4], row[7], row[8]):
            expect(c.data_type in ("s", "inlineStr") or isinstance(c.value, str), f"{c.coordinate} is text")
            expect(c.data_type != "f", f"{c.coordinate} is not a formula")
    born = cells[1][3]
    expect(born.is_date and born.number_format == "yyyy-mm-dd", f"birthday {born.value!r} {born.number_format}")
    expect(cells[4][3].data_type == "s" or isinstance(cells[4][3].value, str), "1850 stays text")

    # Widths fit the contents; the club's nine CJK characters count double.
    width = {k: d.width for k, d in sheet.column_dimensions.items()}
    expect(width["E"] >= 18, f"club width {width['E']}")
    expect(width["B"] >= len("Zoë Núñez"), f"name width {width['B']}")
    expect(width["H"] >= len("球员信息") * 2, f"offset title width {width['H']}")

    # The CSV holds the same cells: the BOM first, the formula-looking texts behind a quote.
    with open(csv_path, newline="", encoding="utf-8") as f:
        raw = f.read()
    expect(raw.startswith("\ufeff"), "CSV starts with a BOM")
    rows = list(csv.reader(raw.lstrip("\ufeff").splitlines(keepends=True)))
    expect(rows[0] == TITLES, f"CSV title {rows[0]}")
    expect(len(rows) == len(values), "CSV and xlsx have the same rows")
    for csv_row, xlsx_row in zip(rows[1:], values[1:]):
        for text, value in zip(csv_row, xlsx_row):
            if isinstance(value, datetime.datetime) or value is None:
                continue
            shown = text[1:] if text[:1] == "'" else text
            expect(shown == str(value), f"CSV {text!r} vs xlsx {value!r}")
    expect(rows[4][1] == "'=1+2" and rows[4][4] == "'-Club,with comma", f"formula guard {rows[4]}")

for f in failures:
    print("FAIL:", f)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
