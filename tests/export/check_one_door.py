#!/usr/bin/env python3
"""Every file Kestrel writes goes out through export/: no other room of the program opens a file
for writing itself. Fails naming each line outside export/ that does (the check of a one-line
slip: a QSaveFile, a QImage::save(path), an fopen(..., "w") brought back beside a widget)."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
# Every room of the program, the ones added later included: each top-level folder with a
# CMakeLists.txt, except export/ itself and the test, benchmark, fuzzing and save-making tools.
rooms = sorted(d.name for d in root.iterdir()
               if (d / "CMakeLists.txt").is_file() and not d.name.startswith("build")
               and d.name not in {"export", "tests", "bench", "fuzz", "tools"})
# Ways to open a file for writing; a QBuffer (bytes in memory) is not a file.
patterns = [
    r"\bQSaveFile\b", r"\bQTemporaryFile\b", r"\bofstream\b", r"\bfopen\s*\(", r"\bfreopen\s*\(",
    r"\bO_WRONLY\b", r"\bO_RDWR\b", r"\bO_CREAT\b", r"\bO_TRUNC\b", r"\bcreat\s*\(", r"\bmkstemp",
    r"QIODevice::(WriteOnly|ReadWrite|Append|Truncate)", r"\.save\s*\(\s*[^)&]", r"\bQFile::copy\b",
    r"\bQFile::rename\b", r"\bsaveToFile\b", r"\bworkbook_new",
]
found = []
for room in rooms:
    for path in sorted((root / room).rglob("*")):
        if path.suffix not in {".cpp", ".h"}:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            code = line.split("//")[0]
            if "QBuffer" in code or re.search(r"\bbuffer\.open\b", code):
                continue
            if any(re.search(p, code) for p in patterns):
                found.append(f"{path.relative_to(root)}:{number}: {line.strip()}")
if found:
    print("files are written only through export/ (OutputFile, writeTable, writeFile); found:")
    print("\n".join(found))
    sys.exit(1)
print("every write goes through export/")
