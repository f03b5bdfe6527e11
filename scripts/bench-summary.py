#!/usr/bin/env python3
"""Prints the ratios of a scripts/bench run: python3 bench-summary.py OUT SIDE..."""
import json, os, statistics, sys

out, sides = sys.argv[1], sys.argv[2:]


def medians(path, counter=None):
    if not os.path.exists(path):
        return {}
    runs = {}
    for b in json.load(open(path))['benchmarks']:
        if b.get('run_type') == 'aggregate' or b.get('error_occurred'):
            continue
        if counter:
            if counter in b:
                runs.setdefault(b['run_name'], []).append(b[counter])
            continue
        scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[b.get('time_unit', 'ns')]
        runs.setdefault(b['run_name'], []).append(b['real_time'] * scale)
    return {k: statistics.median(v) for k, v in runs.items()}


def row(label, values, fmt):
    print(f'{label:58s}' + ''.join(f'{fmt(v) if v is not None else "-":>16s}' for v in values))


def ratio(a, b):
    return a / b if a is not None and b else None


print(f'{"":58s}' + ''.join(f'{s:>16s}' for s in sides))
ms = lambda v: f'{v:.1f} ms'
x = lambda v: f'{v:.2f}x'
res = {s: {**medians(f'{out}/{s}-walk.json'), **{'load:' + k: v for k, v in medians(f'{out}/{s}-load.json').items()},
           **medians(f'{out}/{s}-window.json'), **medians(f'{out}/{s}-export.json'),
           **medians(f'{out}/{s}-progress.json'),
           **{'ratio:' + k: v for k, v in medians(f'{out}/{s}-progress.json', 'ratio').items()}} for s in sides}
g = lambda s, k: res[s].get(k)
row('one-request read of the 100k save (bench_walk)', [g(s, 'BM_FileReadOneRequest') for s in sides], ms)
row('walk over bytes (older trees copy the blocks here)', [g(s, 'BM_WalkBuffer') for s in sides], ms)
row('  walk / one-request read', [ratio(g(s, 'BM_WalkBuffer'), g(s, 'BM_FileReadOneRequest')) for s in sides], x)
row('walk in place (as the load from a path)', [g(s, 'BM_WalkBufferInPlace') for s in sides], ms)
row('  walk in place / one-request read', [ratio(g(s, 'BM_WalkBufferInPlace'), g(s, 'BM_FileReadOneRequest')) for s in sides], x)
row('full load (walk, rows, panel filter, PA sort)', [g(s, 'load:BM_FullLoad') for s in sides], ms)
row('  full load / one-request read', [ratio(g(s, 'load:BM_FullLoad'), g(s, 'load:BM_FileReadOneRequest')) for s in sides], x)
row('first sort by Name, cold', [g(s, 'load:BM_FirstSortByNameCold') for s in sides], ms)
row('CSV of the default view (bytes in memory)', [g(s, 'load:BM_CsvBytes') for s in sides], ms)
row('CSV of all 70 columns (bytes in memory)', [g(s, 'load:BM_CsvBytesAllColumns') for s in sides], ms)
row('read into fresh memory (bench_window)', [g(s, 'BM_ReadIntoFreshMemory') for s in sides], ms)
row('window: 确认 to painted grid', [g(s, 'BM_WindowConfirmToPaintedGrid') for s in sides], ms)
row('  window / fresh read', [ratio(g(s, 'BM_WindowConfirmToPaintedGrid'), g(s, 'BM_ReadIntoFreshMemory')) for s in sides], x)
row('one write of the 70-column CSV bytes (bench_export)', [g(s, 'BM_OneWrite/all_columns:1') for s in sides], ms)
row('one write of them to a temporary file, synced, renamed', [g(s, 'BM_OneWriteSynced/all_columns:1') for s in sides], ms)
row('CSV of all 70 columns over a file (synced, as any export)', [g(s, 'BM_CsvFile/all_columns:1') for s in sides], ms)
row('  CSV file / one synced write of its bytes', [ratio(g(s, 'BM_CsvFile/all_columns:1'), g(s, 'BM_OneWriteSynced/all_columns:1')) for s in sides], x)
row('CSV of all 70 columns to a new file', [g(s, 'BM_CsvNewFile/all_columns:1') for s in sides], ms)
row('  CSV new file / one synced write of its bytes', [ratio(g(s, 'BM_CsvNewFile/all_columns:1'), g(s, 'BM_OneWriteSynced/all_columns:1')) for s in sides], x)
row('xlsx of the default view to a file', [g(s, 'BM_XlsxFile/all_columns:0') for s in sides], ms)
row('  xlsx / CSV file of the default view', [ratio(g(s, 'BM_XlsxFile/all_columns:0'), g(s, 'BM_CsvFile/all_columns:0')) for s in sides], x)
row('xlsx of all 70 columns to a file', [g(s, 'BM_XlsxFile/all_columns:1') for s in sides], ms)
row('  xlsx / CSV file of all 70 columns', [ratio(g(s, 'BM_XlsxFile/all_columns:1'), g(s, 'BM_CsvFile/all_columns:1')) for s in sides], x)
row('load of the later save alone (bench_progress)', [g(s, 'BM_LoadLaterAlone') for s in sides], ms)
row('progress of two saves', [g(s, 'BM_ProgressOfTwoSaves') for s in sides], ms)
row('  progress / one load', [ratio(g(s, 'BM_ProgressOfTwoSaves'), g(s, 'BM_LoadLaterAlone')) for s in sides], x)
row('  progress peak memory / one load\'s', [g(s, 'ratio:BM_PeakMemory/iterations:1') for s in sides], x)

procs = {}
path = f'{out}/processes.tsv'
if os.path.exists(path):
    for line in open(path):
        label, save, t, rss, minor, major = line.split('\t')
        procs.setdefault((label, save), []).append((float(t), int(rss), int(minor), int(major)))
print()
print('processes (median of the runs; RSS in MiB; minor page faults)')
saves = sorted({s for _, s in procs}, key=lambda s: os.path.getsize(f'{out}/{s}'))
for save in saves:
    size = os.path.getsize(f'{out}/{save}')
    rf = procs.get(('readfile', save))
    med = lambda runs, i: statistics.median(r[i] for r in runs) if runs else None
    print(f'{save}: {size / 2**20:.1f} MiB; readfile {med(rf, 0) * 1e3:.0f} ms, {med(rf, 1) / 1024:.1f} MiB, {med(rf, 2):.0f} faults')
    for s in sides:
        runs = procs.get((f'cli-{s}', save))
        if not runs:
            continue
        print(f'  cli {s:4s}: {med(runs, 0) * 1e3:7.0f} ms = {med(runs, 0) / med(rf, 0):5.2f}x readfile;'
              f' peak RSS {med(runs, 1) / 1024:7.1f} MiB = {med(runs, 1) * 1024 / size:4.2f}x file;'
              f' {med(runs, 2):8.0f} minor, {med(runs, 3):.0f} major faults')
if len(saves) == 2:
    small, large = saves
    fr = os.path.getsize(f'{out}/{large}') / os.path.getsize(f'{out}/{small}')
    print(f'{large} / {small}: file size {fr:.2f}x')
    for s in sides:
        a, b = procs.get((f'cli-{s}', small)), procs.get((f'cli-{s}', large))
        if a and b:
            t = statistics.median(r[0] for r in b) / statistics.median(r[0] for r in a)
            m = statistics.median(r[1] for r in b) / statistics.median(r[1] for r in a)
            print(f'  cli {s:4s}: time {t:.2f}x, peak RSS {m:.2f}x')
