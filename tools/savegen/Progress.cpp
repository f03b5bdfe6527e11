/*
 * Turns a walked save into a SaveRecipe and ages that recipe season by season to make a later save
 * of the same career. recipeFromSave copies the header, date, name tables and the fixed person and
 * player blocks out of a SaveData. Career then changes its one recipe in place on each next()
 * call, driven by a seeded Rng, so the same save and seed always give the same bytes.
 * progressRecipe repeats next(), and laterSave chains loading, progressing and writeSave. The two
 * name helpers add and strip the "-yyyy-MM-dd" suffix that tells the seasons of one career apart.
 */
#include "Progress.h"

#include "Abilities.h"

#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveReader.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace kestrel::savegen {

namespace {

// Reads a signed 32-bit field at byte offset o of a person or player block; o + 4 must not exceed
// N.
template <size_t N>
qint32 i32(const std::array<quint8, N> &b, size_t o) { return detail::i32At(b.data(), o); }
template <size_t N>
quint16 u16(const std::array<quint8, N> &b, size_t o) { return detail::u16At(b.data(), o); }

// std::clamp needs lo <= hi; for example clampByte(22, 1, 20) gives 20 and clampByte(-1, 1, 20)
// gives 1.
quint8 clampByte(int v, int lo, int hi) { return quint8(std::clamp(v, lo, hi)); }

// The text behind a name id of one of the index tables; empty when there is none.
QByteArray nameText(const SaveRecipe &recipe, const QList<qint32> &index, qint32 id)
{
    // The lookup has two levels: id picks a slot of the index table, and that slot holds a
    // position in recipe.names. If either step is out of range, the result is an empty text.
    if (id < 0 || id >= index.size())
        return {};
    const qint32 place = index[id];
    return place >= 0 && place < recipe.names.size() ? recipe.names[place] : QByteArray();
}

// A name in Chinese characters (its first character a CJK ideograph).
bool isHanName(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    // Only the first UTF-16 unit is tested against 0x3400..0x9FFF, and an empty text never counts
    // as Han.
    return !text.isEmpty() && text.front().unicode() >= 0x3400 && text.front().unicode() <= 0x9FFF;
}

// The common-name ids by their texts (the first id of a text).
QHash<QByteArray, qint32> commonNameIds(const SaveRecipe &recipe)
{
    QHash<QByteArray, qint32> ids;
    for (qint32 id = 0; id < recipe.commonNameIndex.size(); ++id)
        ids.insert(nameText(recipe, recipe.commonNameIndex, id), id);
    return ids;
}

} // namespace

SaveRecipe recipeFromSave(const SaveData &data)
{
    // Offsets 273 to 275 are read below, so a buffer of 275 bytes or fewer cannot hold the date.
    if (data.buffer.size() <= 275)
        throw std::invalid_argument("recipeFromSave: no walked save in the data (a load releases its bytes)");
    SaveRecipe recipe;
    const qsizetype headerEnd = data.buffer.indexOf('\0');
    // The header is the text up to the first zero byte, capped at 273 so it never reaches the
    // date. A buffer with no zero byte gives its first 273 bytes.
    recipe.header = data.buffer.left(std::min<qsizetype>(headerEnd < 0 ? data.buffer.size() : headerEnd, 273));
    const ManagerNames manager = managerNames(data.buffer);
    recipe.managerFirst = manager.first;
    recipe.managerSecond = manager.second;
    // The day count is read low byte first from 273 and 274, the same order Writer::u16 uses. For
    // example, bytes 0x10 0x01 give 272.
    recipe.dateDays = quint16(quint8(data.buffer[273]) | (quint8(data.buffer[274]) << 8));
    recipe.dateYears = quint8(data.buffer[275]);

    recipe.names.reserve(data.names.size());
    for (const QStringView name : data.names)
        recipe.names.push_back(name.toUtf8());
    recipe.firstNameIndex = data.firstNameIndex;
    recipe.secondNameIndex = data.secondNameIndex;
    recipe.commonNameIndex = data.commonNameIndex;

    // Only the fixed blocks are copied, so every person keeps tailTriples and tailEights at 0 and
    // is written with an empty tail.
    recipe.persons.resize(data.personCount());
    for (size_t i = 0; i < data.personCount(); ++i)
        std::copy_n(data.person(i).b, kPersonBlockSize, recipe.persons[i].block.begin());
    recipe.players.resize(data.playerCount());
    for (size_t i = 0; i < data.playerCount(); ++i)
        std::copy_n(data.player(i).b, kPlayerBlockSize, recipe.players[i].block.begin());

    // The club resync search needs a non-empty name; a club read with an empty one keeps its
    // place under a stand-in so the ids of the clubs after it stay right.
    for (const QStringView name : data.clubs) {
        Club club;
        club.name = name.isEmpty() ? QByteArray("?") : name.toUtf8();
        recipe.clubs.push_back(std::move(club));
    }
    // One default Competition gives the club resync after the last club a first competition to
    // land on.
    recipe.competitions.push_back(Competition{});
    for (const QStringView name : data.nations) {
        Nation nation;
        nation.name = name.isEmpty() ? QByteArray("?") : name.toUtf8();
        recipe.nations.push_back(std::move(nation));
    }
    recipe.beforeAnchor = QByteArray(640, char(0xC5));
    return recipe;
}

// The RunLog is local and dropped, so a failed walk is reported only by what walkBuffer throws.
SaveRecipe recipeFromBytes(const QByteArray &bytes)
{
    SaveData data;
    RunLog log;
    data.buffer = bytes;
    walkBuffer(data, log);
    return recipeFromSave(data);
}

// The seed and the person count together seed the Rng, with a salt of its own.
Career::Career(SaveRecipe first, quint32 seed)
    : m_season(std::move(first)), m_rng(quint64(seed) * 1000003ull + quint64(m_season.persons.size()), 0x7654321ull)
{
    // m_nextUid starts at the highest UID found at bytes 4..7 of any person block. Youth UIDs are
    // then stepped up from it, so they never repeat an existing one.
    for (const Person &p : m_season.persons)
        m_nextUid = std::max(m_nextUid, i32(p.block, 4));
    // The overrides are cleared so that the written counts follow the persons and players lists as
    // they grow.
    m_season.personCountOverride.reset();
    m_season.playerCountOverride.reset();
}

// The date moves one year first; then existing players age, retire, move and have personality
// tweaked; then youth are added. The order of the rng draws is part of the output: reordering them
// changes every later season for the same seed.
bool Career::next()
{
    if (seasonsLeft() <= 0)
        return false;
    SaveRecipe &later = m_season;
    Rng &rng = m_rng;
    const int clubCount = int(later.clubs.size());
    // seasonsLeft() > 0 means dateYears is below 255 here, so the increment cannot wrap to 0.
    later.dateYears = quint8(later.dateYears + 1);
    const int year = gameDateFrom(later.dateDays, later.dateYears).year();
    const size_t personsBefore = later.persons.size();
    for (size_t i = 0; i < personsBefore; ++i) {
        Person &person = later.persons[i];
        // The player index is at bytes 60..63. Persons with -1 (non-players and earlier retirees)
        // or an index past the list are skipped and draw no random numbers.
        const qint32 index = i32(person.block, 60);
        if (index < 0 || size_t(index) >= later.players.size())
            continue;
        // Age is the year minus the birth year at bytes 22..23, with no regard to the birthday;
        // for example, 2025 minus 1990 gives 35.
        const int age = year - int(u16(person.block, 22));
        // From 34 a player retires with chance 0.3 each season, and at 39 or more always. The
        // chance is only drawn from 34 on, because the age test short-circuits it.
        if ((age >= 34 && rng.chance(0.3)) || age >= 39) {
            // Only the link is cleared. The Player block stays in the list, so the indexes of all
            // other players stay valid.
            person.playerIndex(-1);          // retired: still a person, no longer a player
            continue;
        }
        agePlayer(later.players[size_t(index)], age, rng);
        // About 8% of players move each season. Of those, 10% become clubless (-1) and the rest
        // get a club id drawn from 0 to clubCount - 1.
        if (clubCount > 0 && rng.chance(0.08))
            person.clubId(rng.chance(0.1) ? -1 : rng.range(0, clubCount - 1));
        if (rng.chance(0.1)) {
            // One of the eight personality bytes 52..59 moves by -2 to +2 and is kept within
            // 1..20.
            const int k = rng.range(0, 7);
            person.block[52 + size_t(k)] = clampByte(int(person.block[52 + size_t(k)]) + rng.range(-2, 2), 1, 20);
        }
    }

    // Youth intake: about 4% of the players, named from names the save already holds: a given
    // name and a family name of the same script, the family name of the first person from the
    // drawn one on that has one. A Chinese youth's name is written family name first without a
    // space, as his common name: a family name whose name with his given one the save holds (at
    // the latest that of the person his given name comes from).
    const int intake = std::max(1, int(later.players.size() / 25));
    // The table is built once per season, which holds because youth reuse existing ids and add no
    // names.
    const QHash<QByteArray, qint32> commonIds = commonNameIds(later);
    // The intake is at least 1: for example, 100 players give 4 and 10 players give 1. It is
    // skipped when there are no persons to draw names from.
    for (int k = 0; k < intake && personsBefore > 0; ++k) {
        const Person nameFrom = later.persons[size_t(rng.range(0, int(personsBefore) - 1))];
        // All draws use only the first personsBefore persons, so youth of this intake never lend
        // names to each other.
        const size_t drawn = size_t(rng.range(0, int(personsBefore) - 1));
        const QByteArray given = nameText(later, later.firstNameIndex, i32(nameFrom.block, 8));
        const bool han = isHanName(given);
        Person surnameFrom = nameFrom;
        qint32 common = i32(nameFrom.block, 16);
        // Candidates are walked cyclically from drawn, and the first one with a family name of the
        // same script wins. A Han candidate also needs its family name plus the given name to be a
        // known common name. With no match, the youth keeps nameFrom's family name and common id.
        for (size_t n = 0; n < personsBefore; ++n) {
            const Person &candidate = later.persons[(drawn + n) % personsBefore];
            const QByteArray surname = nameText(later, later.secondNameIndex, i32(candidate.block, 12));
            if (isHanName(surname) != han)
                continue;
            if (han) {
                const auto it = commonIds.constFind(surname + given);
                if (it == commonIds.cend())
                    continue;
                common = *it;
            }
            surnameFrom = candidate;
            break;
        }
        Person youth;
        // Each youth's UID is the previous one plus 1 to 40, so UIDs only grow.
        m_nextUid += rng.range(1, 40);
        const int age = rng.range(14, 16);   // 15 to 17 at the game date
        // The given name and the nation (bytes 24..25) come from nameFrom, and the family name
        // from surnameFrom. For example, year 2025 with age 14 gives birth year 2010, on a day of
        // year from 0 to 364.
        youth.uid(m_nextUid)
            .firstNameId(i32(nameFrom.block, 8))
            .secondNameId(i32(surnameFrom.block, 12))
            .birth(quint16(year - age - 1), quint16(rng.range(0, 364)))
            .nationId(u16(nameFrom.block, 24))
            .clubId(clubCount > 0 ? rng.range(0, clubCount - 1) : -1);
        // Non-Han youth keep the common-name id that Person() sets.
        if (han)
            youth.commonNameId(common);
        youth.personality(makePersonality(rng));
        // The new index equals the list size, so it points at the player pushed just below;
        // players and persons must be appended together.
        youth.playerIndex(qint32(later.players.size()));
        const Player player = makePlayer(rng, age + 1);
        later.players.push_back(player);
        later.persons.push_back(youth);
    }
    return true;
}

SaveRecipe progressRecipe(SaveRecipe earlier, int seasons, quint32 seed)
{
    Career career(std::move(earlier), seed);
    // The loop stops early once next() returns false at dateYears 255, so fewer seasons than asked
    // may be applied.
    for (int season = 0; season < seasons && career.next(); ++season) {
    }
    return career.takeSeason();
}

QString seasonFileName(const QString &stem, const QDate &gameDate)
{
    // For example, stem "club" with the date 2025-03-01 gives "club-2025-03-01.sav".
    return stem + u'-' + gameDate.toString(u"yyyy-MM-dd") + QStringLiteral(".sav");
}

QString careerStem(const QString &savePath)
{
    static const QRegularExpression dated(QStringLiteral("-\\d{4}-\\d{2}-\\d{2}$"));
    QString stem = savePath == u"-" ? QString() : QFileInfo(savePath).fileName();
    const qsizetype dot = stem.lastIndexOf(u'.');
    // dot > 0 keeps a name that starts with its only dot, such as ".sav", whole.
    // "saves/club-2024-01-01.sav" becomes "club-2024-01-01" and then "club".
    if (dot > 0)
        stem.truncate(dot);
    stem.remove(dated);
    return stem.isEmpty() ? QStringLiteral("career") : stem;
}

EarlierSave loadEarlierSave(const QString &path)
{
    SaveData data;
    RunLog log;
    // A false result and any exception from readSave both become one runtime_error with the path
    // in front, for example "cannot load a.sav: no save given".
    try {
        if (!readSave(path, data, log))
            throw std::runtime_error("no save given");
    } catch (const std::exception &e) {
        throw std::runtime_error(
            QStringLiteral("cannot load %1: %2").arg(path, QString::fromUtf8(e.what())).toStdString());
    }
    EarlierSave earlier;
    earlier.recipe = recipeFromSave(data);
    earlier.bytes = data.buffer;
    earlier.storage = data.storage;
    earlier.source = data.source;
    return earlier;
}

LaterSave laterSave(const QString &earlierPath, int seasons, quint32 seed)
{
    EarlierSave earlier = loadEarlierSave(earlierPath);
    LaterSave later;
    later.earlierSource = earlier.source;
    SaveRecipe first = std::move(earlier.recipe);
    // The earlier bytes and storage are released before progressing, so only the recipe is held
    // while the seasons are made.
    earlier = EarlierSave{};
    const SaveRecipe recipe = progressRecipe(std::move(first), seasons, seed);
    // This counts every player block, including those of retired persons.
    later.players = qint64(recipe.players.size());
    later.bytes = writeSave(recipe);
    return later;
}

} // namespace kestrel::savegen
