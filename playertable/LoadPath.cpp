#include "LoadPath.h"

#include "RowAssembly.h"

namespace kestrel {

bool loadPlayers(const QString &path, SaveData &data, PlayerTable &table, RunLog &log,
                 const LoadHooks &hooks)
{
    if (!readSave(path, data, log, hooks.gameDateSet))
        return false;
    assembleRows(data, table, log, hooks.beforeRecreate);
    return true;
}

void loadPlayersFromBytes(const QByteArray &bytes, SaveData &data, PlayerTable &table, RunLog &log,
                          const LoadHooks &hooks)
{
    data.clearForLoad();
    data.buffer = bytes;
    walkBuffer(data, log, hooks.gameDateSet);
    assembleRows(data, table, log, hooks.beforeRecreate);
}

} // namespace kestrel
