#pragma once

#include "PlayerTable.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/WorkSteps.h"

#include <functional>
#include <stdexcept>

namespace kestrel {

// An error while a row is worked out (a player index or nation id with no list entry, a birth
// year that forms no date); the message names the person (its index and file offset).
class RowError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// Name text through one index table; empty for an id or name-table index out of range.
QString nameText(const QList<qint32> &indexTable, qint32 id, const TextList &names);
QString fullName(PersonBlock person, const SaveData &data);
QString clubText(qint32 clubId, const TextList &clubs);
QString nationText(quint16 nationId, const TextList &nations);        // throws RowError
QDate birthday(quint16 birthYear, quint16 birthDay);                   // throws RowError
int ageAt(const QDate &birthday, const QDate &gameDate);
QString offsetText(quint32 offset);                                    // 8 upper-case hex digits
qsizetype offsetText(quint32 offset, char16_t (&text)[8]);              // the same into a buffer

// The 70 values of one person's row, with the player it links to (SaveData::playerOf).
RowValues buildRow(PersonBlock person, PlayerBlock player, const SaveData &data);

// The row phase of a load: `beforeRecreate` (the window drops its grid columns), re-create the
// table, "初始化数据库 %d", link every person and append one row per player person (its blocks read
// where they lie in data.buffer, stored a batch of rows at a time) with the table's
// notifications suspended (resumed however it ends), "加载数据库 %d". An error at a person
// leaves the rows before it and is rethrown. `steps`, when given, gets the phase "检查球员" over
// the persons and a step every 1024 persons and at the end (stepOrStop: WorkCancelled, which
// leaves the re-created table with the rows kept so far; the window's load does not show it).
void assembleRows(const SaveData &data, PlayerTable &table, RunLog &log,
                  const std::function<void()> &beforeRecreate = {}, WorkSteps *steps = nullptr);

} // namespace kestrel
