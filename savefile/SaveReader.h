#pragma once

#include "RunLog.h"
#include "SaveData.h"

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

// The reading half of a load. Both functions throw SaveError when the load ends early; what was
// kept before that point stays in `data`. `gameDateSet` runs as soon as the game date is set
// (the window puts it in its caption), before the walk reads anything after offset 275.
using GameDateCallback = std::function<void(const QDate &)>;

// Start of a load from a path: the first timing line, clearing, the whole-file read, then
// walkBuffer(). Returns false, doing nothing at all, when `path` is empty.
bool readSave(const QString &path, SaveData &data, RunLog &log, const GameDateCallback &gameDateSet = {});

// Everything after the file read, over data.buffer: the header names, the game date,
// "打开文件 %d", the walk through every section and the three index tables, "加载名字 %d".
void walkBuffer(SaveData &data, RunLog &log, const GameDateCallback &gameDateSet = {});

// The header text's manager names; throws SaveError when the "-" line is the last or the
// second-to-last line.
ManagerNames managerNames(const QByteArray &buffer);

// The game date of a header day count (u16 at 273) and year count (u8 at 275).
QDate gameDateFrom(quint16 days, quint8 years);

} // namespace kestrel
