#include "LoadPath.h"

#include "RowAssembly.h"

namespace kestrel {

bool loadPlayers(const QString &path, SaveData &data, PlayerTable &table, RunLog &log,
                 const LoadHooks &hooks)
{
    if (path.isEmpty())
        return false;
    // The blocks are read where they lie, and the save's bytes go once the rows are built.
    data.copyItems = false;
    readSave(path, data, log, hooks.gameDateSet);
    assembleRows(data, table, log, hooks.beforeRecreate);
    data.releaseSaveBytes();
    return true;
}

void loadPlayersFromBytes(const QByteArray &bytes, SaveData &data, PlayerTable &table, RunLog &log,
                          const LoadHooks &hooks)
{
    data.clearForLoad();
    data.copyItems = true;
    data.buffer = bytes;
    walkBuffer(data, log, hooks.gameDateSet);
    assembleRows(data, table, log, hooks.beforeRecreate);
}

} // namespace kestrel
