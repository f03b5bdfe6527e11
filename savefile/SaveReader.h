#pragma once

#include "RunLog.h"
#include "SaveData.h"
#include "SaveError.h"
#include "WorkSteps.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kestrel {

// The manager's two names as the header text gives them (UTF-8 bytes, possibly empty).
struct ManagerNames
{
    QByteArray first;
    QByteArray second;
};

// The reading half of a load. These functions throw SaveError when the load ends early; what was
// kept before that point stays in `data`. `gameDateSet` runs as soon as the game date is set
// (the window puts it in its caption), before the walk reads anything after offset 275.
//
// Where the walk ends, data.position holds the walk position at that moment and the error's
// offset names the byte at fault: the start of the read that would leave the file, the length
// field that is out of range, the first record of a count whose records cannot fit in the bytes
// left, the record that does not move the walk forward, or the start of the anchor search.
// A failure inside the club records ends only the club section: data.clubSectionEnd says why and
// the walk goes on.
//
// Safe behaviour beyond the plain layout rules: a record count (persons, players, three-string
// elements, clubs, competitions, nations) whose records cannot fit in the bytes left, taking every
// length and count in them as zero, ends the walk before its loop (for clubs: the club section),
// and so does a record that does not move the walk position forward. readSave refuses files of
// 2 GiB or more (save offsets are 32-bit) with SaveError, and throws SaveFileError when the file
// cannot be opened, read or held in memory.
using GameDateCallback = std::function<void(const QDate &)>;

// Start of a load from a path: the first timing line, clearing, the file read, then
// walkBuffer(). Returns false, doing nothing at all, when the name is empty. "-" is standard
// input. A pipe, a FIFO or a character device is read to its end, with the 2 GiB limit files
// have, unless the read stops early (see readSaveFile). data.source is the identity of the
// regular file read (unknown for a stream). The QString forms open QFile::encodeName(path); the
// byte forms open the name's bytes as they are (a name that is not valid UTF-8).
bool readSave(const QString &path, SaveData &data, RunLog &log, const GameDateCallback &gameDateSet = {});
bool readSave(const QByteArray &fileName, SaveData &data, RunLog &log, const GameDateCallback &gameDateSet = {});

// How much of a stream, or of a regular file larger than this, is read and walked first. Small:
// the first bytes of a real save are walked twice (a 1 MiB probe walks about half the name
// table of a large save, 6 ms; 64 KiB about 0.5 ms), while the verdict on zeros is known at 0x1A6.
inline constexpr qint64 kReadProbeSize = qint64(64) << 10;

// readSave() up to the walk: the first timing line, clearing, and the file in data.buffer
// (owned by data.storage). Returns false, doing nothing at all, when the name is empty.
// A stream, or a regular file larger than kReadProbeSize, is first read only that far and those
// bytes are walked (into scratch lists and a scratch run log). When that walk ends in SaveError
// without the number of bytes having decided anything (no read refused at their end, no count
// measured against the bytes left, no search cut short by the end), no later byte could change
// the verdict: reading stops and data.buffer holds just those bytes, over which walkBuffer()
// gives the same error, run log and lists as over the whole input. Otherwise the whole input is
// read as usual (a regular file's first bytes are not read twice).
// `steps`, when given, gets the phase "读取存档文件" (over the file's bytes; not counted for a
// stream) and a step after every chunk read, and may stop the read there (WorkCancelled).
bool readSaveFile(const QString &path, SaveData &data, RunLog &log, WorkSteps *steps = nullptr);
bool readSaveFile(const QByteArray &fileName, SaveData &data, RunLog &log, WorkSteps *steps = nullptr);

// Everything after the file read, over data.buffer: the persons and players as the offsets of
// their blocks in the buffer, the header names, the game date,
// "打开文件 %d", the walk through every section and the three index tables, "加载名字 %d".
// Bytes whose walk finds no names, persons, clubs or nations by the end of the nation section
// (a zeroed file, one of a header's size) are not a save: SaveError from the header.
// `steps`, when given, gets the phase "读取存档" over the buffer's bytes and a step after every
// section (stepOrStop: WorkCancelled once the user asked to stop).
void walkBuffer(SaveData &data, RunLog &log, const GameDateCallback &gameDateSet = {}, WorkSteps *steps = nullptr);

// The header text's manager names; throws SaveError when the "-" line is the last or the
// second-to-last line.
ManagerNames managerNames(const QByteArray &buffer);

// The game date of a header day count (u16 at 273) and year count (u8 at 275).
QDate gameDateFrom(quint16 days, quint8 years);

} // namespace kestrel
