#include "Progress.h"

#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveReader.h"

#include <QDate>
#include <algorithm>
#include <stdexcept>

namespace kestrel::savegen {

namespace {

// splitmix64, as the worlds use: the same bytes for a seed on every platform.
class Rng
{
public:
    explicit Rng(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x7654321ull) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int range(int lo, int hi) { return hi <= lo ? lo : lo + int(next() % quint64(hi - lo + 1)); }
    bool chance(double p) { return double(next() >> 11) * (1.0 / 9007199254740992.0) < p; }

private:
    quint64 m_state;
};

template <size_t N>
qint32 i32(const std::array<quint8, N> &b, size_t o) { return detail::i32At(b.data(), o); }
template <size_t N>
quint16 u16(const std::array<quint8, N> &b, size_t o) { return detail::u16At(b.data(), o); }

quint8 clampByte(int v, int lo, int hi) { return quint8(std::clamp(v, lo, hi)); }

// One season of one player: ability follows age, attributes follow ability.
void growPlayer(Player &player, int age, Rng &rng)
{
    auto &b = player.block;
    const int ca = u16(b, 59), pa = u16(b, 61);
    int dCa = 0;
    if (age <= 23)
        dCa = rng.range(0, std::max(0, std::min(25, (pa - ca) * 2 / 3)));
    else if (age <= 29)
        dCa = rng.range(-3, std::max(-3, std::min(6, pa - ca)));
    else
        dCa = -rng.range(0, age >= 33 ? 12 : 6);
    const int newCa = std::clamp(ca + dCa, 1, 200);
    int newPa = pa;
    if (age <= 21 && rng.chance(0.5))
        newPa += rng.range(-10, 10);
    else if (age >= 30)
        newPa -= rng.range(0, 5);
    newPa = std::clamp(std::max(newPa, newCa), 1, 200);
    player.ca(quint16(newCa)).pa(quint16(newPa));

    // Attributes move with ability, about one step per three points of CA, with some noise;
    // goalkeeping attributes of outfield players stay where they are.
    const bool keeper = b[42] >= 15;
    for (int i = 0; i < 34; ++i) {
        const bool keeping = i >= 27 && i <= 33;
        if (keeping && !keeper)
            continue;
        const int step = dCa / 3 + (rng.chance(0.4) ? rng.range(-2, 2) : 0);
        if (step)
            player.attribute(i, clampByte(int(b[8 + size_t(i)]) + step, 1, 100));
    }
    if (age <= 24 && rng.chance(0.25)) {
        const int p = rng.range(1, 14);
        if (!keeper && b[42 + size_t(p)] < 20)
            player.position(p, quint8(b[42 + size_t(p)] + 1));
    }
}

} // namespace

SaveRecipe recipeFromSave(const SaveData &data)
{
    SaveRecipe recipe;
    const qsizetype headerEnd = data.buffer.indexOf('\0');
    recipe.header = data.buffer.left(std::min<qsizetype>(headerEnd < 0 ? data.buffer.size() : headerEnd, 273));
    const ManagerNames manager = managerNames(data.buffer);
    recipe.managerFirst = manager.first;
    recipe.managerSecond = manager.second;
    recipe.dateDays = quint16(quint8(data.buffer[273]) | (quint8(data.buffer[274]) << 8));
    recipe.dateYears = quint8(data.buffer[275]);

    recipe.names.reserve(data.names.size());
    for (const QString &name : data.names)
        recipe.names.push_back(name.toUtf8());
    recipe.firstNameIndex = data.firstNameIndex;
    recipe.secondNameIndex = data.secondNameIndex;
    recipe.commonNameIndex = data.commonNameIndex;

    recipe.persons.resize(data.persons.size());
    for (size_t i = 0; i < data.persons.size(); ++i)
        recipe.persons[i].block = data.persons[i].block;
    recipe.players.resize(data.players.size());
    for (size_t i = 0; i < data.players.size(); ++i)
        recipe.players[i].block = data.players[i].block;

    // The club resync search needs a non-empty name; a club read with an empty one keeps its
    // place under a stand-in so the ids of the clubs after it stay right.
    for (const QString &name : data.clubs) {
        Club club;
        club.name = name.isEmpty() ? QByteArray("?") : name.toUtf8();
        recipe.clubs.push_back(std::move(club));
    }
    recipe.competitions.push_back(Competition{});
    for (const QString &name : data.nations) {
        Nation nation;
        nation.name = name.isEmpty() ? QByteArray("?") : name.toUtf8();
        recipe.nations.push_back(std::move(nation));
    }
    recipe.beforeAnchor = QByteArray(640, char(0xC5));
    return recipe;
}

SaveRecipe progressRecipe(const SaveRecipe &earlier, int seasons, quint32 seed)
{
    SaveRecipe later = earlier;
    Rng rng(quint64(seed) * 1000003ull + quint64(earlier.persons.size()));
    const int clubCount = int(later.clubs.size());
    qint32 nextUid = 0;
    for (const Person &p : later.persons)
        nextUid = std::max(nextUid, i32(p.block, 4));

    for (int season = 0; season < seasons && later.dateYears < 255; ++season) {
        later.dateYears = quint8(later.dateYears + 1);
        const int year = gameDateFrom(later.dateDays, later.dateYears).year();
        const size_t personsBefore = later.persons.size();
        for (size_t i = 0; i < personsBefore; ++i) {
            Person &person = later.persons[i];
            const qint32 index = i32(person.block, 60);
            if (index < 0 || size_t(index) >= later.players.size())
                continue;
            const int age = year - int(u16(person.block, 22));
            if ((age >= 34 && rng.chance(0.3)) || age >= 39) {
                person.playerIndex(-1);          // retired: still a person, no longer a player
                continue;
            }
            growPlayer(later.players[size_t(index)], age, rng);
            if (clubCount > 0 && rng.chance(0.08))
                person.clubId(rng.chance(0.1) ? -1 : rng.range(0, clubCount - 1));
            if (rng.chance(0.1)) {
                const int k = rng.range(0, 7);
                person.block[52 + size_t(k)] = clampByte(int(person.block[52 + size_t(k)]) + rng.range(-2, 2), 1, 20);
            }
        }

        // Youth intake: about 4% of the players, named from names the save already holds.
        const int intake = std::max(1, int(later.players.size() / 25));
        for (int k = 0; k < intake && personsBefore > 0; ++k) {
            const Person &nameFrom = later.persons[size_t(rng.range(0, int(personsBefore) - 1))];
            const Person &surnameFrom = later.persons[size_t(rng.range(0, int(personsBefore) - 1))];
            Person youth;
            nextUid += rng.range(1, 40);
            const int age = rng.range(14, 16);   // 15 to 17 at the game date
            youth.uid(nextUid)
                .firstNameId(i32(nameFrom.block, 8))
                .secondNameId(i32(surnameFrom.block, 12))
                .birth(quint16(year - age - 1), quint16(rng.range(0, 364)))
                .nationId(u16(nameFrom.block, 24))
                .clubId(clubCount > 0 ? rng.range(0, clubCount - 1) : -1);
            std::array<quint8, 8> personality{};
            for (auto &v : personality)
                v = quint8(rng.range(1, 20));
            youth.personality(personality);
            youth.playerIndex(qint32(later.players.size()));

            Player player;
            const int ca = rng.range(30, 90);
            player.ca(quint16(ca)).pa(quint16(std::min(200, ca + rng.range(20, 110))));
            std::array<quint8, 34> raw{};
            for (int i = 0; i < 34; ++i)
                raw[size_t(i)] = clampByte(ca / 2 + rng.range(-12, 12), 1, 100);
            for (int i = 27; i <= 33; ++i)
                raw[size_t(i)] = quint8(rng.range(1, 20));
            player.attributes(raw);
            std::array<quint8, 15> positions{};
            for (auto &r : positions)
                r = quint8(rng.range(1, 8));
            positions[0] = 1;
            positions[size_t(rng.range(1, 14))] = 20;
            player.positions(positions);
            player.feet(quint8(rng.range(1, 11)), quint8(rng.range(15, 20)));
            later.players.push_back(player);
            later.persons.push_back(youth);
        }
    }
    later.personCountOverride.reset();
    later.playerCountOverride.reset();
    return later;
}

int writeProgressSave(const QString &earlierPath, const QString &outPath, int seasons, QString *error,
                      qint64 *players)
{
    SaveData data;
    RunLog log;
    try {
        if (!readSave(earlierPath, data, log))
            throw std::runtime_error("no save given");
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("cannot load %1: %2").arg(earlierPath, QString::fromUtf8(e.what()));
        return 1;
    }
    const SaveRecipe later = progressRecipe(recipeFromSave(data), seasons);
    data = SaveData{};
    if (players)
        *players = qint64(later.players.size());
    QString reason;
    if (!writeFile(outPath, writeSave(later), &reason)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(outPath, reason);
        return 3;
    }
    return 0;
}

} // namespace kestrel::savegen
