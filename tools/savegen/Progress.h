#pragma once

#include "Random.h"
#include "SaveGen.h"

#include "savefile/FileIdentity.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>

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
SaveRecipe progressRecipe(SaveRecipe earlier, int seasons = 1, quint32 seed = 7);

// One career a season at a time, each season made from the one before: after k steps the save is
// progressRecipe(first, k, seed), byte for byte, while only one season is held at a time.
class Career
{
public:
    explicit Career(SaveRecipe first, quint32 seed = 7);
    const SaveRecipe &season() const { return m_season; }
    SaveRecipe takeSeason() { return std::move(m_season); }
    // Seasons the game date can still move on (it stops at dateYears 255).
    int seasonsLeft() const { return 255 - int(m_season.dateYears); }
    // The next season; false (nothing changed) when the game date can go no further.
    bool next();

private:
    SaveRecipe m_season;
    Rng m_rng;
    qint32 m_nextUid = 0;   // the highest UID given so far
};

// The file name of a career's season: "<stem>-<yyyy-MM-dd>.sav" after its game date, so that
// the seasons sort in order (the dates are a year of 365 days apart, never the same).
QString seasonFileName(const QString &stem, const QDate &gameDate);
// The stem of the career a save belongs to: its file name without the extension and without a
// trailing "-yyyy-MM-dd" (a career continued from one of its seasons keeps its name); "career"
// for standard input ("-") or a name that leaves nothing.
QString careerStem(const QString &savePath);

// A save loaded to be continued: its bytes as read, its recipe and the file the load read.
struct EarlierSave
{
    QByteArray bytes;                  // refers to `storage` without a copy
    std::shared_ptr<void> storage;
    SaveRecipe recipe;
    FileIdentity source;
};
// Throws std::runtime_error ("cannot load PATH: the reason") when the save cannot be loaded.
EarlierSave loadEarlierSave(const QString &path);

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
LaterSave laterSave(const QString &earlierPath, int seasons, quint32 seed = 7);

} // namespace kestrel::savegen
