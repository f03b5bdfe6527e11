// fuzz_seeds LOADDIR FILTERDIR [STRESSDIR]: writes the starting corpora of the two fuzz targets,
// and with STRESSDIR the 1 MiB worst cases that the load path's timing is checked on.
//
// The load seeds are small saves made by savegen: a consistent little world, variants that reach
// each section's edge cases (swapped anchor, no "-" word, damaged club and nation records,
// negative counts, rows that fail), a trimmed demo world and truncated copies of the little
// world cut at every section start. Small seeds keep executions fast; the fuzzer grows them.
#include "playertable/PanelFilter.h"
#include "tools/savegen/SaveGen.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdio>
#include <functional>

using namespace kestrel;
using namespace kestrel::savegen;

namespace {

int g_written = 0;

void writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (!kestrel::savegen::writeFile(path, bytes)) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++g_written;
}

std::array<quint8, 34> attributeBytes(int k)
{
    std::array<quint8, 34> a{};
    for (int i = 0; i < 34; ++i)
        a[size_t(i)] = quint8((k * 7 + i * 3) % 20 + 1);
    return a;
}

std::array<quint8, 15> ratingBytes(int k)
{
    std::array<quint8, 15> r{};
    for (int i = 0; i < 15; ++i)
        r[size_t(i)] = quint8((k * 5 + i * 4) % 21);
    return r;
}

// Six persons (four players, one of them named twice, one with a common name), three clubs,
// two nations, one element in every skipped section: about 2.5 KB.
SaveRecipe littleWorld()
{
    SaveRecipe s;
    s.dateDays = 200;
    s.dateYears = 1;
    s.names = {"Wang", "Li", "Zhang", "Chen", "", "刘"};
    for (int i = 0; i < 6; ++i) {
        Person p;
        p.uid(1000 + i).firstNameId(i % 3).secondNameId((i + 1) % 3);
        p.birth(quint16(1990 + i * 3), quint16(i * 50)).nationId(quint16(i % 2)).clubId(i % 4 - 1);
        p.personality({quint8(i), 5, 10, 15, 20, 1, 2, 3});
        p.playerIndex(i < 4 ? i : (i == 4 ? 1 : -1));
        if (i == 2)
            p.commonNameId(1);
        if (i == 3) {
            p.tailTriples = 2;
            p.tailEights = 1;
        }
        s.persons.push_back(p);
    }
    for (int k = 0; k < 4; ++k) {
        Player pl;
        pl.attributes(attributeBytes(k)).positions(ratingBytes(k)).feet(quint8(k * 6), quint8(20 - k));
        pl.ca(quint16(100 + k * 30)).pa(quint16(120 + k * 25));
        s.players.push_back(pl);
    }
    s.unknownCounts = {1, 1, 1, 1, 1};
    s.threeStrings = {{"ab", "c", "def"}};
    for (const char *name : {"Shanghai", "北京", "Dalian"}) {
        Club c;
        c.name = name;
        c.trailer = QByteArray(5, '\x07');
        s.clubs.push_back(c);
    }
    s.competitions = {Competition{}};
    for (const char *name : {"China", "Japan"}) {
        Nation n;
        n.name = name;
        n.trailer = QByteArray(3, '\x01');
        s.nations.push_back(n);
    }
    s.beforeAnchor = QByteArray(16, '\x05');
    s.secondNameIndex = {0, 1, 2, 5};
    s.firstNameIndex = {3, 4, 5};
    s.commonNameIndex = {0, 2};
    s.trailerBytes = 300;
    return s;
}

// The demo world cut down to its first persons and players, with links kept inside the cut; its
// clubs, nations and names stay whole, so every id still resolves.
SaveRecipe smallDemo(int persons, int players)
{
    SaveRecipe s = demoRecipe();
    if (int(s.players.size()) > players)
        s.players.resize(size_t(players));
    std::vector<Person> kept;
    int nonPlayers = 0;
    for (const Person &p : s.persons) {
        const qint32 index = qint32(quint32(p.block[60]) | quint32(p.block[61]) << 8
                                    | quint32(p.block[62]) << 16 | quint32(p.block[63]) << 24);
        const bool keep = index == -1 ? nonPlayers++ < persons / 4 : index >= 0 && index < players;
        if (keep && int(kept.size()) < persons)
            kept.push_back(p);
    }
    s.persons = kept;
    return s;
}

void writeLoadSeeds(const QString &dir)
{
    const auto variant = [&](const char *name, const std::function<void(SaveRecipe &)> &change) {
        SaveRecipe s = littleWorld();
        change(s);
        writeFile(dir, QString::fromUtf8(name), writeSave(s));
    };

    SaveLayout layout;
    const QByteArray little = writeSave(littleWorld(), &layout);
    writeFile(dir, QStringLiteral("little.sav"), little);

    variant("anchor-swapped.sav", [](SaveRecipe &s) { s.anchorSwapped = true; });
    variant("no-dash.sav", [](SaveRecipe &s) {
        s.header = "FMM2023 save";
        s.managerFirst.clear();
        s.managerSecond.clear();
    });
    variant("two-spaces.sav", [](SaveRecipe &s) {
        s.header = "FMM2023 save -  Wei";
        s.managerFirst.clear();
    });
    variant("no-anchor.sav", [](SaveRecipe &s) { s.writeAnchor = false; });
    variant("name-bytes.sav", [](SaveRecipe &s) {
        s.names = {QByteArray("a\0b", 3), QByteArray(255, 'n'), "", "\xff\xfe", "x", "y"};
    });
    variant("name-length-256.sav", [](SaveRecipe &s) {
        s.nameLengthOverrides.assign(s.names.size(), std::nullopt);
        s.nameLengthOverrides[2] = 256;
    });
    variant("name-length-negative.sav", [](SaveRecipe &s) {
        s.nameLengthOverrides.assign(s.names.size(), std::nullopt);
        s.nameLengthOverrides[1] = -1;
    });
    variant("player-index-out-of-range.sav", [](SaveRecipe &s) { s.persons[1].playerIndex(99); });
    variant("player-index-minus-two.sav", [](SaveRecipe &s) { s.persons[0].playerIndex(-2); });
    variant("nation-id-out-of-range.sav", [](SaveRecipe &s) { s.persons[2].nationId(40000); });
    variant("birth-year-zero.sav", [](SaveRecipe &s) { s.persons[1].birth(0, 400); });
    variant("birth-day-large.sav", [](SaveRecipe &s) { s.persons[1].birth(2000, 65535); });
    variant("name-ids-out-of-range.sav", [](SaveRecipe &s) {
        s.persons[0].firstNameId(-5).secondNameId(1 << 30).commonNameId(-1);
        s.persons[1].commonNameId(7);
        s.secondNameIndex = {-1, 1000, 2};
    });
    variant("extreme-player.sav", [](SaveRecipe &s) {
        std::array<quint8, 34> a;
        a.fill(0xFF);
        std::array<quint8, 15> r;
        r.fill(0x80);
        s.players[0].attributes(a).positions(r).feet(255, 128).ca(0xFFFF).pa(0x8000);
        a.fill(0x7F);
        s.players[1].attributes(a).ca(200).pa(200);
        a.fill(0x80);
        s.players[2].attributes(a).ca(0).pa(100);
    });
    variant("negative-unknown.sav", [](SaveRecipe &s) { s.unknownCounts = {0, -1, 0, 2, 0}; });
    variant("three-strings-many.sav", [](SaveRecipe &s) {
        s.threeStrings = {{"", "", ""}, {"a", "bb", "ccc"}, {QByteArray(40, 'z'), "", "q"}};
    });
    variant("club-length-256.sav", [](SaveRecipe &s) { s.clubs[1].nameLength = 256; });
    variant("club-length-negative.sav", [](SaveRecipe &s) { s.clubs[0].nameLength = -4; });
    variant("club-trailers.sav", [](SaveRecipe &s) {
        s.clubs[0].trailer = QByteArray(2990, '\x11');
        s.clubs[1].trailer = QByteArray("\x02\0\0\0ab\0c", 9);
        s.clubs[2].id = 7;
    });
    variant("club-count-large.sav", [](SaveRecipe &s) { s.clubCountOverride = 0x7FFFFFFF; });
    variant("competitions.sav", [](SaveRecipe &s) {
        s.competitions = {Competition{"A", "B", "C", 2}, Competition{"", "", "", 0}, Competition{}};
    });
    variant("nation-count-large.sav", [](SaveRecipe &s) { s.nationCountOverride = 65535; });
    variant("nation-names-long.sav", [](SaveRecipe &s) {
        s.nations[0].name = QByteArray(130, 'L');
        s.nations[1].name = QByteArray(127, 'M');
        s.nations[1].id = 9;
    });
    variant("nation-length-negative.sav", [](SaveRecipe &s) { s.nations[1].nameLength = -1; });
    variant("person-count-large.sav", [](SaveRecipe &s) { s.personCountOverride = 0x7FFFFFFF; });
    variant("player-count-negative.sav", [](SaveRecipe &s) { s.playerCountOverride = -3; });
    variant("empty-world.sav", [](SaveRecipe &s) {
        s.names.clear();
        s.persons.clear();
        s.players.clear();
        s.unknownCounts = {0, 0, 0, 0, 0};
        s.threeStrings.clear();
        s.clubs.clear();
        s.competitions.clear();
        s.nations.clear();
        s.secondNameIndex.clear();
        s.firstNameIndex.clear();
        s.commonNameIndex.clear();
    });
    variant("short-trailer.sav", [](SaveRecipe &s) { s.trailerBytes = 0; });
    writeFile(dir, QStringLiteral("demo-small.sav"), writeSave(smallDemo(60, 30)));

    // Truncated copies: at each section start, one byte before and one after.
    QList<qint64> cuts = {0, 1, 272, 273, 275, 276, 295, 298, 299, layout.personCount,
                          layout.firstPlayer, layout.clubSection, layout.competitionSection,
                          layout.nationSection, layout.anchorNames, layout.tables};
    for (qint64 u : layout.unknown)
        cuts.append(u);
    for (qint64 t : layout.tableEnds)
        cuts.append(t);
    for (qint64 cut : cuts) {
        for (qint64 at : {cut - 1, cut, cut + 1}) {
            if (at < 0 || at >= little.size())
                continue;
            writeFile(dir, QStringLiteral("little-cut-%1.sav").arg(at), little.left(at));
        }
    }
    writeFile(dir, QStringLiteral("not-a-save.txt"), QByteArray("PK\x03\x04 this is not a save file\n"));
}

void writeFilterSeeds(const QString &dir)
{
    QList<QString> texts;
    texts << defaultPanelExpression();
    PanelSettings custom;
    custom.name = QStringLiteral("O'Neil");
    custom.club = QStringLiteral("None");
    custom.nation = QStringLiteral("中国");
    custom.paMin = -2147483647 - 1;
    custom.caMax = 2147483647;
    for (int i = 0; i < 16; ++i)
        custom.levels[size_t(i)] = i % 7;
    texts << panelExpression(custom);
    texts << QStringLiteral("PA >= 150") << QStringLiteral("Name like '%Li%'")
          << QStringLiteral("not (Age < 20) or Club = 'None'")
          << QStringLiteral("(CA <> 120 and GK > -5) or (LFoot <= 3 and RFoot >= 19)")
          << QStringLiteral("Nation like '%''%' and UID = -2147483648")
          << QStringLiteral("Brithday >= '1990-01-01'") << QStringLiteral("球员信息 like '0000%'")
          << QStringLiteral("Position like '%ST%' and 适应 > 3") << QStringLiteral("")
          << QStringLiteral("((((PA >= 1))))") << QStringLiteral("Name = ''");
    int k = 0;
    for (const QString &text : texts)
        writeFile(dir, QStringLiteral("expr-%1.txt").arg(k++), text.toUtf8());
}

// Files of about 1 MiB, each built to make one part of the load path do as much work per byte
// as the format allows: the timing and memory checks of the load path run over these.
void writeStressFiles(const QString &dir)
{
    constexpr int kMiB = 1 << 20;
    // Every person a player inside the panel's default filter: the most rows per byte (88 bytes
    // each), all of them through the filter, the sort and both writers.
    {
        SaveRecipe s = littleWorld();
        const int persons = (kMiB - 4000) / 88;
        s.persons.clear();
        for (int i = 0; i < persons; ++i) {
            Person p;
            p.uid(i).firstNameId(i % 3).secondNameId(i % 4).commonNameId(i % 7 == 0 ? 1 : 65535);
            p.birth(quint16(1980 + i % 20), quint16(i % 365)).nationId(quint16(i % 2)).clubId(i % 3);
            p.playerIndex(i % 4);
            s.persons.push_back(p);
        }
        for (Player &pl : s.players)
            pl.ca(150).pa(150);
        writeFile(dir, QStringLiteral("stress-rows.sav"), writeSave(s));
    }
    // The name table full of empty names: the most list entries per byte (4 bytes each).
    {
        SaveRecipe s = littleWorld();
        for (int i = 0; i < (kMiB - 4000) / 4; ++i)
            s.names.append(QByteArray());
        writeFile(dir, QStringLiteral("stress-names.sav"), writeSave(s));
    }
    // Nations whose resync search never matches: 513 candidates for every nation.
    {
        SaveRecipe s = littleWorld();
        s.nations.clear();
        for (int i = 0; i < 50000; ++i) {
            Nation n;
            n.name = "N";
            n.second = "";
            n.third = "";
            n.id = 0;
            s.nations.push_back(n);
        }
        writeFile(dir, QStringLiteral("stress-nations.sav"), writeSave(s));
    }
    // Clubs whose resync search never matches: 3001 candidates for every club.
    {
        SaveRecipe s = littleWorld();
        s.clubs.clear();
        for (int i = 0; i < kMiB / 370; ++i) {
            Club c;
            c.name = "C";
            c.second = "";
            c.third = "";
            c.id = 0;
            s.clubs.push_back(c);
        }
        writeFile(dir, QStringLiteral("stress-clubs.sav"), writeSave(s));
    }
    // No anchor, and the bytes after the nations full of near misses: the first name and the
    // second name's length match, its bytes don't; both passes scan the whole file.
    {
        SaveRecipe s = littleWorld();
        s.writeAnchor = false;
        const QByteArray nearMiss = QByteArray("\x02\0\0\0Li", 6) + QByteArray(8, '\0')
            + QByteArray("\x03\0\0\0Wex", 7) + QByteArray("\x03\0\0\0Wei", 7) + QByteArray(8, '\0')
            + QByteArray("\x02\0\0\0Lx", 6);
        while (s.beforeAnchor.size() < kMiB - 4000)
            s.beforeAnchor += nearMiss;
        writeFile(dir, QStringLiteral("stress-anchor.sav"), writeSave(s));
    }
    // Not a save: header text all the way, one line per two bytes and no "-" line.
    writeFile(dir, QStringLiteral("stress-header.sav"), QByteArray("x ").repeated(kMiB / 2));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 4) {
        std::fputs("usage: fuzz_seeds LOADDIR FILTERDIR [STRESSDIR]\n", stderr);
        return 2;
    }
    const QString loadDir = QString::fromLocal8Bit(argv[1]);
    const QString filterDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(loadDir);
    QDir().mkpath(filterDir);
    writeLoadSeeds(loadDir);
    writeFilterSeeds(filterDir);
    if (argc == 4) {
        const QString stressDir = QString::fromLocal8Bit(argv[3]);
        QDir().mkpath(stressDir);
        writeStressFiles(stressDir);
    }
    std::printf("fuzz_seeds: %d files\n", g_written);
    return 0;
}
