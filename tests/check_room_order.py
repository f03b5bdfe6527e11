#!/usr/bin/env python3
"""Kestrel's rooms stand in one order, lowest first, and a room's #include lines name only itself
and rooms below it: the core rooms, the feature cores, the window kit, the feature views, the
window. The programs stand beside the views and take cores only; nothing includes them.

    check_room_order.py SOURCE_DIR    prints every include that runs upward, and their count;
                                      exits 1 when there is one (or a room missing from the table)
    check_room_order.py --self-test   the same over a small planted tree, which must give exactly
                                      the upward includes planted in it
"""
import os
import re
import sys
import tempfile

# The order, lowest first: (room, kind, the highest room it may include).
# None: every room below it; a room names only what lies at or below that.
ROOMS = [
    # core rooms (QtCore only)
    ("savefile", "core", None),
    ("playertable", "core", None),
    ("export", "core", None),
    # feature cores (QtCore only): lineup/ takes similar/, history/ takes progress/
    ("scouting", "feature core", None),
    ("progress", "feature core", None),
    ("similar", "feature core", None),
    ("lineup", "feature core", None),
    ("history", "feature core", None),
    ("keep", "feature core", None),          # the kept files: views, shortlist, recent saves
    # the window kit: the feature seam and the widgets every feature shares
    ("windowkit", "window kit", None),
    # feature views (widgets): each may take the cores, the kit and the views before it
    ("search", "feature view", None),
    ("exportview", "feature view", None),
    ("scoutingview", "feature view", None),   # the export dialogs of exportview/
    ("progressview", "feature view", None),   # the grid model of search/, the profile of scoutingview/
    ("similarview", "feature view", None),    # the profile of scoutingview/
    ("lineupview", "feature view", None),     # the similar players of similarview/
    ("historyview", "feature view", None),    # the profile of scoutingview/, the exports of similarview/
    ("keepview", "feature view", None),       # the profile and comparison of scoutingview/
    # the window: start-up, TForm1, the list of its features
    ("app", "window", None),
    # the programs, beside the views: cores only, and no room includes them
    ("cli", "program", "keep"),
    ("tools/savegen", "program", "export"),
]

# Folders that are no room: what the rooms are checked by, measured with, or described in.
NOT_ROOMS = {"tests", "bench", "fuzz", "build", "docs", "scripts", "packaging", "demo", "test", "run"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room_index():
    return {room: i for i, (room, _, _) in enumerate(ROOMS)}


def may_include(including, included):
    """Whether room `including` may name room `included` in an #include line."""
    index = room_index()
    if including == included:
        return True
    cap = ROOMS[index[including]][2] or including
    return index[included] <= index[cap]


def room_of(relative_path):
    """The room a path (relative to the source folder, "/" separated) lies in, or None."""
    best = None
    for room, _, _ in ROOMS:
        if relative_path == room or relative_path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def source_files(root):
    for folder, dirs, files in os.walk(root):
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        if relative == ".":
            dirs[:] = sorted(d for d in dirs if d not in NOT_ROOMS and not d.startswith(".")
                             and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))   # a build
            continue
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield relative + "/" + name


def check(root):
    """(upward includes, problems that are no include): each a line to print."""
    files = list(source_files(root))
    by_name = {}   # a header's bare name -> the rooms holding it at their top
    for path in files:
        room = room_of(path)
        if room is not None and os.path.dirname(path) == room:
            by_name.setdefault(os.path.basename(path), set()).add(room)

    upward, unknown = [], []
    unknown_rooms = sorted({path.split("/")[0] for path in files if room_of(path) is None})
    for folder in unknown_rooms:
        unknown.append(f"{folder}/: a folder of sources that is in no place of the order")

    for path in files:
        room = room_of(path)
        if room is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                if os.path.exists(os.path.join(root, os.path.dirname(path), name)):
                    targets = {room_of(os.path.normpath(os.path.join(os.path.dirname(path), name)))}
                elif "/" in name:
                    targets = {room_of(name)} if room_of(name) else set()
                else:
                    targets = by_name.get(name, set())   # through a room's published folder
                targets.discard(None)
                if targets and not any(may_include(room, target) for target in targets):
                    above = ", ".join(sorted(t + "/" for t in targets))
                    upward.append(f"{path}:{number}: {room}/ includes \"{name}\" of {above}, above it")
    return upward, unknown


def report(root):
    upward, unknown = check(root)
    for line in upward + unknown:
        print(line)
    print(f"{len(upward)} includes run from a lower room to a higher one")
    if unknown:
        print(f"{len(unknown)} folders of sources are missing from the order (tests/check_room_order.py)")
    return 1 if upward or unknown else 0


def self_test():
    planted = {
        "savefile/Save.h": "",
        "playertable/Table.h": '#include "savefile/Save.h"\n',
        "scouting/Profile.h": '#include "playertable/Table.h"\n',
        "windowkit/Kit.h": '#include "scouting/Profile.h"\n',
        "exportview/Door.h": '#include "windowkit/Kit.h"\n',
        "scoutingview/View.cpp": '#include "View.h"\n#include "exportview/Door.h"\n#include "app/Form.h"\n',
        "scoutingview/View.h": "",
        "app/Form.h": '#include "scoutingview/View.h"\n#include "Kit.h"\n',
        "cli/Main.cpp": '#include "scouting/Profile.h"\n#include "windowkit/Kit.h"\n',
        "tools/savegen/Gen.cpp": '#include "Save.h"\n#include "playertable/Table.h"\n#include "scouting/Profile.h"\n',
        "export/Writer.h": '#include "Profile.h"\n  #  include "tools/savegen/Gen.h"\n',
    }
    expected = {
        "scoutingview/View.cpp:3",    # a view takes the window
        "cli/Main.cpp:2",             # a program takes the kit
        "tools/savegen/Gen.cpp:3",    # savegen takes a feature core
        "export/Writer.h:1",          # a core room takes a feature core by its bare name
        "export/Writer.h:2",          # a room takes a program
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in planted.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        os.makedirs(os.path.join(root, "build-debug"))   # a build tree beside the sources is no room
        for name in ("CMakeCache.txt", "moc_Form.cpp"):
            with open(os.path.join(root, "build-debug", name), "w", encoding="utf-8") as f:
                f.write('#include "app/Form.h"\n')
        upward, unknown = check(root)
        found = {line.split(": ", 1)[0] for line in upward}
        os.makedirs(os.path.join(root, "newroom"))
        with open(os.path.join(root, "newroom", "New.cpp"), "w", encoding="utf-8") as f:
            f.write("")
        _, unknown_after = check(root)
    ok = True
    if found != expected or len(upward) != len(expected):
        print("planted upward includes:", sorted(expected), "found:", upward)
        ok = False
    if unknown or len(unknown_after) != 1:
        print("a folder missing from the order:", unknown, unknown_after)
        ok = False
    print("self-test", "passes" if ok else "fails")
    return 0 if ok else 1


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(report(sys.argv[1]))
