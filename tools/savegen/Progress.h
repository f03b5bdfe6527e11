#pragma once

#include "SaveGen.h"

#include "savefile/FileIdentity.h"

#include <QByteArray>
#include <QString>

namespace kestrel {
struct SaveData;
}

// A later save of the same career: what the game would write a few seasons on.
namespace kestrel::savegen {

// The recipe of a walked save (walkBuffer or readSave; a whole load releases what it walked):
// header, date, names, persons, players, clubs and nations as the reader found them (person tails
// and unparsed sections are left out; they carry nothing a load reads). Throws
// std::invalid_argument when `data` holds no save bytes.
SaveRecipe recipeFromSave(const SaveData &data);
// The same for save bytes, walked here (SaveError when the walk ends early).
SaveRecipe recipeFromBytes(const QByteArray &bytes);

// `seasons` seasons (each 365 days) after `earlier`, deterministic for a seed: every person keeps
// its UID and birthday, so players are a year older per season; young players gain ability and
// attributes towards their potential, those past their peak lose some; potential moves a little;
// some players move club; players of 34 and more retire (they stay as persons without a player
// block); new youth players of 15 to 17 join with new UIDs.
SaveRecipe progressRecipe(const SaveRecipe &earlier, int seasons = 1, quint32 seed = 7);

// The later save of the save at `earlierPath` ("-" is standard input), `seasons` seasons on.
struct LaterSave
{
    QByteArray bytes;
    qint64 players = 0;
    FileIdentity earlierSource;   // the file the load of the earlier save read
};
// Throws std::runtime_error ("cannot load PATH: the reason") when the earlier save cannot be
// loaded. The caller writes the bytes (savegen through export's writeOutput, never over the
// earlier save).
LaterSave laterSave(const QString &earlierPath, int seasons);

} // namespace kestrel::savegen
