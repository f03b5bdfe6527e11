#pragma once

// Shared helpers of the reader tests: a walk over bytes with a fixed tick source, a small complete
// world, and byte patches for damage savegen cannot describe.

#include "SaveGen.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveError.h"
#include "savefile/SaveReader.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace kestrel::test {

namespace sg = kestrel::savegen;

struct Walked
{
    SaveData data;
    RunLog log{[] { return quint32(0); }};
    std::optional<SaveError> error;
    int dateCalls = 0;
    qsizetype linesAtDate = -1;   // run-log lines written when the game date was set

    bool complete() const { return !error; }
};

inline std::unique_ptr<Walked> walk(const QByteArray &bytes)
{
    auto w = std::make_unique<Walked>();
    w->data.buffer = bytes;
    Walked *raw = w.get();
    try {
        walkBuffer(w->data, w->log, [raw](const QDate &) {
            ++raw->dateCalls;
            raw->linesAtDate = raw->log.lines().size();
        });
    } catch (const SaveError &e) {
        w->error = e;
    }
    return w;
}

inline QString hex(qint64 v) { return RunLog::hex(quint64(v)); }

// The N bytes of a block where the walk found it, to compare with the recipe's block.
template <size_t N>
std::array<quint8, N> blockBytes(const quint8 *b)
{
    std::array<quint8, N> block;
    std::copy_n(b, N, block.begin());
    return block;
}
inline std::array<quint8, kPersonBlockSize> blockBytes(PersonBlock p) { return blockBytes<kPersonBlockSize>(p.b); }
inline std::array<quint8, kPlayerBlockSize> blockBytes(PlayerBlock p) { return blockBytes<kPlayerBlockSize>(p.b); }

inline QByteArray withI32(QByteArray bytes, qint64 at, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + at);
    return bytes;
}

// Everything a complete walk meets: name table, persons with tails, players, all five unknown
// sections, three-string elements, clubs and nations with trailers the resync searches must step
// over, two competitions, bytes before the anchor and three index tables.
inline sg::SaveRecipe smallWorld()
{
    sg::SaveRecipe recipe;
    recipe.names = {"Li", "Wei", "Zhang", "San", "Müller", "Ma"};
    recipe.persons.push_back(sg::Person{}.uid(1).firstNameId(0).secondNameId(0).clubId(0).playerIndex(0));
    sg::Person tailed = sg::Person{}.uid(2).firstNameId(1).secondNameId(1).clubId(-1);
    tailed.tailTriples = 2;
    tailed.tailEights = 1;
    recipe.persons.push_back(tailed);
    recipe.persons.push_back(sg::Person{}.uid(3).firstNameId(1).secondNameId(1).clubId(2).playerIndex(1));
    recipe.players.push_back(sg::Player{}.ca(120).pa(150));
    recipe.players.push_back(sg::Player{}.ca(90).pa(170));
    recipe.unknownCounts = {2, 1, 0, 3, 1};
    recipe.threeStrings = {{"a", "bb", ""}, {"", "x", "yz"}};
    int i = 0;
    for (const char *name : {"Beijing FC", "Shanghai", "Guangzhou"}) {
        sg::Club club;
        club.name = name;
        club.trailer = QByteArray(17 + 5 * i++, char(0x91));
        recipe.clubs.push_back(club);
    }
    recipe.competitions.push_back(sg::Competition{});
    recipe.competitions.push_back(sg::Competition{"League", "L", "LG", 2});
    i = 0;
    for (const char *name : {"China", "España", "Brasil"}) {
        sg::Nation nation;
        nation.name = name;
        nation.trailer = QByteArray(9 + 4 * i++, char(0xA3));
        recipe.nations.push_back(nation);
    }
    recipe.beforeAnchor = QByteArray(40, char(0x90));
    recipe.secondNameIndex = {1, 3};
    recipe.firstNameIndex = {0, 2, 4};
    recipe.commonNameIndex = {5};
    return recipe;
}

// The offset lines a complete walk of a savegen save writes, in order.
inline QStringList offsetLines(const sg::SaveLayout &l, qint32 playerCount)
{
    QStringList lines{QStringLiteral("AllName 0x127"), QStringLiteral("PeopleList 0x") + hex(l.personCount),
                      QStringLiteral("playerList 0x%1 %2").arg(hex(l.firstPlayer), hex(playerCount))};
    for (int k = 0; k < 5; ++k)
        lines << QStringLiteral("未知%1 0x%2").arg(k + 1).arg(hex(l.unknown[size_t(k)]));
    lines << QStringLiteral("所有球队 0x") + hex(l.clubSection) << QStringLiteral("所有比赛 0x") + hex(l.competitionSection)
          << QStringLiteral("国家 0x") + hex(l.nationSection) << QStringLiteral("11  ") + hex(l.tables)
          << hex(l.tableEnds[0]) << hex(l.tableEnds[1]) << hex(l.tableEnds[2]) << hex(l.tableEnds[2]);
    return lines;
}

} // namespace kestrel::test
