#pragma once

#include "PlayerTable.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveReader.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestrel {

struct LoadHooks
{
    GameDateCallback gameDateSet;            // the header has set the game date
    std::function<void()> beforeRecreate;    // right before the table is re-created
    // Every row is built and the save's lists are still there (the fuzzer checks them against
    // the rows); right before they are released.
    std::function<void(const SaveData &)> rowsBuilt;
    // How far the load has come, and whether to stop: the phases "读取存档文件" (the file read),
    // "读取存档" (a step per section) and "检查球员" (a step per 1024 persons). Stopped, the load
    // throws WorkCancelled with `data` and `table` half-changed: a caller that must keep what it
    // showed loads into fresh ones and takes them over only once the load ends.
    WorkSteps *steps = nullptr;
    // The fields a caller reads from the table, when it knows them before the load (the command
    // line): their columns are built right after the rows (and rowsBuilt), and then the save's
    // bytes and lists go at once with the table's share of them (buildColumnsAndRelease): a
    // column of another field can no longer be read. Unset (the window), every column stays
    // readable and is built when first read. Set, when the load reads the file itself, the
    // bytes outside the person and player blocks go once the walk is over
    // (SaveData::releaseBytesOutsideBlocks), and the person blocks behind each batch of rows
    // as the columns are built: after an error the buffer reads zeros there.
    std::optional<std::vector<int>> fieldsRead;
};

// The load path shared by the window's LoadDb, kestrel-cli and the fuzzer: readSave() then
// assembleRows(). Returns false when `path` is empty. Throws SaveError (the walk ended early),
// RowError or TableError (a row could not be built); what was kept or appended stays.
// Load completion (widths, visibility, filter, sort) is the caller's. The blocks are read where
// they lie in the buffer and, once every row is checked, data.releaseSaveBytes() lets go of the
// buffer and the lists (the table's columns not built yet keep their own share): only the game
// date, the walk position, clubSectionEnd and source stay. After an
// error everything read so far stays. The QByteArray form opens the name's bytes as they are (a
// name that is not valid UTF-8); the QString form opens QFile::encodeName(path).
bool loadPlayers(const QString &path, SaveData &data, PlayerTable &table, RunLog &log,
                 const LoadHooks &hooks = {});
bool loadPlayers(const QByteArray &fileName, SaveData &data, PlayerTable &table, RunLog &log,
                 const LoadHooks &hooks = {});

// The same load over bytes already in memory (the fuzzer and the tests):
// the bytes become the load's buffer (shared, not copied) and everything after the file read is
// loadPlayers' own code, the release included.
void loadPlayersFromBytes(const QByteArray &bytes, SaveData &data, PlayerTable &table, RunLog &log,
                          const LoadHooks &hooks = {});

} // namespace kestrel
