#include "LoadPath.h"

#include "RowAssembly.h"

#include <QFile>

namespace kestrel {

namespace {

// Everything a load does once the save's bytes are in data.buffer: the walk, the rows (blocks
// read where they lie), the columns asked for, and then the save's bytes and lists go.
void loadBuffer(SaveData &data, PlayerTable &table, RunLog &log, const LoadHooks &hooks)
{
    walkBuffer(data, log, hooks.gameDateSet, hooks.steps);
    if (hooks.fieldsRead)
        data.releaseBytesOutsideBlocks();   // the rows read nothing else
    assembleRows(data, table, log, hooks.beforeRecreate, hooks.steps);
    if (hooks.rowsBuilt)
        hooks.rowsBuilt(data);
    if (hooks.fieldsRead)
        table.buildColumnsAndRelease(*hooks.fieldsRead);
    data.releaseSaveBytes();
}

} // namespace

bool loadPlayers(const QByteArray &fileName, SaveData &data, PlayerTable &table, RunLog &log,
                 const LoadHooks &hooks)
{
    if (!readSaveFile(fileName, data, log, hooks.steps))
        return false;
    loadBuffer(data, table, log, hooks);
    return true;
}

bool loadPlayers(const QString &path, SaveData &data, PlayerTable &table, RunLog &log,
                 const LoadHooks &hooks)
{
    return loadPlayers(QFile::encodeName(path), data, table, log, hooks);
}

void loadPlayersFromBytes(const QByteArray &bytes, SaveData &data, PlayerTable &table, RunLog &log,
                          const LoadHooks &hooks)
{
    data.clearForLoad();
    data.buffer = bytes;   // shared, not copied: the load reads it and lets it go
    loadBuffer(data, table, log, hooks);
}

} // namespace kestrel
