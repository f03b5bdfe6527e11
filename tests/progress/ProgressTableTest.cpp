// The progress table over two small player tables: matching, changes, the pair checks, the
// filter language and sorting on the new fields.
#include "progress/ProgressTable.h"
#include "Progress.h"
#include "SaveGen.h"
#include "TestSaves.h"
#include "savefile/SaveReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::progress;

namespace {

struct P
{
    qint64 uid;
    int age, ca, pa;
    QString club = QStringLiteral("曼城");
    int determination = 10;   // 决心
    QDate born = QDate(2000, 3, 1);
};

void fill(PlayerTable &table, const std::vector<P> &players)
{
    for (const P &p : players) {
        RowValues row;
        for (int f = 0; f < kFieldCount; ++f)
            row[size_t(f)] = table.field(f).type == FieldType::Text ? FieldValue(QString()) : FieldValue(qint64(1));
        row[field::UID] = p.uid;
        row[field::Name] = QStringLiteral("P%1").arg(p.uid);
        row[field::Brithday] = p.born;
        row[field::Age] = qint64(p.age);
        row[field::Club] = p.club;
        row[field::CA] = qint64(p.ca);
        row[field::PA] = qint64(p.pa);
        row[field::FirstPersonality + 2] = qint64(p.determination);
        table.appendRow(row);
    }
}

const QDate kEarlier(2023, 7, 20), kLater(2024, 7, 19);

// UID 1 grows, 2 declines and changes club, 3 retires, 4 is new.
Progress sample(bool swapped = false, const QDate &laterDate = kLater)
{
    PlayerTable earlier, later;
    fill(earlier, {{1, 18, 100, 160, QStringLiteral("曼城"), 12}, {2, 31, 150, 150}, {3, 36, 120, 120}});
    fill(later, {{4, 16, 60, 140}, {2, 32, 141, 148, QStringLiteral("利物浦")}, {1, 19, 118, 165, QStringLiteral("曼城"), 14}});
    return swapped ? buildProgress(later, laterDate, earlier, kEarlier) : buildProgress(earlier, kEarlier, later, laterDate);
}

QString value(const PlayerTable &t, int row, const QString &name)
{
    return t.valueText(row, t.fieldByName(name));
}

// The UIDs of the records, in order.
std::vector<qint32> uids(const PlayerTable &t)
{
    std::vector<qint32> out;
    for (int row : t.records())
        out.push_back(t.intValue(row, field::UID));
    return out;
}

} // namespace

TEST(ProgressTable, SchemaNames)
{
    const auto &fields = progressFields();
    ASSERT_EQ(fields.size(), size_t(kFieldCount + 2 + 2 * 62));
    EXPECT_EQ(fields[pfield::Status].name, QStringLiteral("Status"));
    EXPECT_EQ(fields[pfield::Club0].name, QStringLiteral("Club0"));
    EXPECT_EQ(fields[size_t(earlierField(0))].name, QStringLiteral("Age0"));
    EXPECT_EQ(fields[size_t(changeField(1))].name, QStringLiteral("dCA"));
    EXPECT_EQ(fields[size_t(earlierField(5))].name, QStringLiteral("决心0"));
    EXPECT_EQ(fields[size_t(changeField(5))].name, QStringLiteral("d决心"));
    EXPECT_EQ(fields.back().name, QStringLiteral("dRFoot"));
}

TEST(ProgressTable, MatchesByUidWithChangesAndStatus)
{
    const Progress p = sample();
    const PlayerTable &t = *p.table;
    ASSERT_EQ(t.rowCount(), 4);
    // Default order dCA descending; new and gone players have no change and come last.
    EXPECT_EQ(uids(t), (std::vector<qint32>{1, 2, 4, 3}));
    struct Row
    {
        int row;
        const char *status, *club, *club0, *ca0, *dca, *dpa, *dage, *ddetermination;
    };
    const Row expected[] = {
        {2, "both", "曼城", "曼城", "100", "18", "5", "1", "2"},
        {1, "both", "利物浦", "曼城", "150", "-9", "-2", "1", "0"},
        {0, "new", "曼城", "", "", "", "", "", ""},
        {3, "gone", "曼城", "曼城", "120", "", "", "", ""},   // CA0 like Club0: his earlier value
    };
    for (const Row &r : expected) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(value(t, r.row, "Status"), QString::fromUtf8(r.status));
        EXPECT_EQ(value(t, r.row, "Club"), QString::fromUtf8(r.club));
        EXPECT_EQ(value(t, r.row, "Club0"), QString::fromUtf8(r.club0));
        EXPECT_EQ(value(t, r.row, "CA0"), QString::fromUtf8(r.ca0));
        EXPECT_EQ(value(t, r.row, "dCA"), QString::fromUtf8(r.dca));
        EXPECT_EQ(value(t, r.row, "dPA"), QString::fromUtf8(r.dpa));
        EXPECT_EQ(value(t, r.row, "dAge"), QString::fromUtf8(r.dage));
        EXPECT_EQ(value(t, r.row, "d决心"), QString::fromUtf8(r.ddetermination));
    }
    // A gone player keeps its earlier values in the player fields and in every <name>0.
    EXPECT_EQ(value(t, 3, "CA"), QStringLiteral("120"));
    EXPECT_EQ(value(t, 3, "Age"), QStringLiteral("36"));
    EXPECT_EQ(value(t, 3, "Age0"), QStringLiteral("36"));
    EXPECT_EQ(p.report.both, 2);
    EXPECT_EQ(p.report.added, 1);
    EXPECT_EQ(p.report.gone, 1);
    EXPECT_FALSE(p.report.swapped);
    EXPECT_FALSE(p.report.otherCareer);
    EXPECT_TRUE(p.report.notes().isEmpty());
}

TEST(ProgressTable, SwappedSavesAreComparedTheRightWayRound)
{
    const Progress p = sample(true);
    EXPECT_TRUE(p.report.swapped);
    EXPECT_EQ(p.report.earlierDate, kEarlier);
    EXPECT_EQ(p.report.laterDate, kLater);
    EXPECT_EQ(p.report.added, 1);
    EXPECT_EQ(uids(*p.table), (std::vector<qint32>{1, 2, 4, 3}));
    EXPECT_EQ(value(*p.table, 2, "dCA"), QStringLiteral("18"));
    ASSERT_FALSE(p.report.notes().isEmpty());
    EXPECT_TRUE(p.report.notes().front().contains(QStringLiteral("wrong order")));
}

// Saves of one game date are compared in the order given, with a note instead of a swap.
TEST(ProgressTable, SameGameDateKeepsTheOrderGiven)
{
    const Progress p = sample(false, kEarlier);
    EXPECT_FALSE(p.report.swapped);
    EXPECT_EQ(value(*p.table, 2, "dCA"), QStringLiteral("18"));
    ASSERT_EQ(p.report.notes().size(), 1);
    EXPECT_TRUE(p.report.notes().front().contains(QStringLiteral("same game date")));
}

TEST(ProgressTable, UnrelatedSavesAreReportedAndStillShown)
{
    PlayerTable earlier, later;
    // Same UIDs but other people (other birthdays), and mostly other UIDs: another career.
    fill(earlier, {{1, 20, 100, 150}, {2, 20, 100, 150}, {3, 20, 100, 150}, {4, 20, 100, 150}});
    fill(later, {{1, 22, 90, 120, QStringLiteral("曼城"), 10, QDate(1990, 1, 1)}, {8, 20, 100, 150}, {9, 20, 100, 150}});
    const Progress p = buildProgress(earlier, kEarlier, later, kLater);
    EXPECT_TRUE(p.report.otherCareer);
    EXPECT_DOUBLE_EQ(p.report.sharedShare, 0.0);
    EXPECT_EQ(p.table->rowCount(), 3 + 3);   // 1 matched by UID, 2 new, 3 gone
    ASSERT_EQ(p.report.notes().size(), 1);
    EXPECT_TRUE(p.report.notes().front().contains(QStringLiteral("not the same career")));
}

TEST(ProgressTable, FilterAndSortOverTheNewFields)
{
    struct Case
    {
        const char *filter;
        StatusChoice status;
        const char *sort;
        std::vector<qint32> uids;
    };
    const Case cases[] = {
        {"dCA >= 10 and Age <= 21", StatusChoice::All, "", {1}},
        {"dCA < 0", StatusChoice::All, "", {2}},            // empty changes pass no comparison
        {"dCA <> 18", StatusChoice::All, "", {2}},
        {"Club <> Club0", StatusChoice::All, "", {2}},       // not a field literal comparison
        {"", StatusChoice::New, "", {4}},
        {"", StatusChoice::Gone, "", {3}},
        {"CA >= 100", StatusChoice::Both, "CA:A", {1, 2}},
        {"d决心 > 0", StatusChoice::All, "", {1}},
        {"", StatusChoice::All, "UID:A", {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        Progress p = sample();
        if (QByteArray(c.filter) == "Club <> Club0") {
            EXPECT_THROW(applyQuery(*p.table, QString::fromUtf8(c.filter), c.status, QString()), FilterError);
            continue;
        }
        applyQuery(*p.table, QString::fromUtf8(c.filter), c.status, QString::fromUtf8(c.sort));
        EXPECT_EQ(uids(*p.table), c.uids);
    }
    // A free filter cannot escape the status condition through its parentheses.
    Progress p = sample();
    EXPECT_THROW(applyQuery(*p.table, QStringLiteral("CA > 0) or (CA > 0"), StatusChoice::New, QString()), FilterError);
    EXPECT_EQ(queryFilter(QStringLiteral(" dCA > 5 "), StatusChoice::Gone), QStringLiteral("Status = 'gone' and (dCA > 5)"));
}

TEST(ProgressTable, ProfileAndWindowHelpers)
{
    const Progress p = sample();
    const PlayerTable &t = *p.table;
    const std::vector<ProfileLine> lines = profileLines(t, 1);   // UID 2: fell, changed club
    ASSERT_EQ(lines.size(), size_t(field::PersonOffset));
    EXPECT_EQ(lines[field::Club].now, QStringLiteral("利物浦"));
    EXPECT_EQ(lines[field::Club].before, QStringLiteral("曼城"));
    EXPECT_EQ(lines[field::CA].before, QStringLiteral("150"));
    EXPECT_EQ(lines[field::CA].change, QStringLiteral("-9"));
    EXPECT_EQ(lines[field::CA].sign, -1);
    EXPECT_EQ(lines[field::Age].change, QStringLiteral("+1"));
    EXPECT_EQ(lines[field::Name].change, QString());
    EXPECT_EQ(profileLines(t, 0)[field::CA].before, QString());   // new

    EXPECT_EQ(changeSign(t, 2, changeField(1)), 1);     // UID 1 dCA +18
    EXPECT_EQ(changeSign(t, 2, earlierField(1)), 0);    // CA0 is no change
    EXPECT_EQ(changeSign(t, 0, changeField(1)), 0);     // new: empty
    EXPECT_EQ(nextSortText(QStringLiteral("dCA:D"), QStringLiteral("dCA")), QStringLiteral("dCA:A"));
    EXPECT_EQ(nextSortText(QStringLiteral("dCA:A"), QStringLiteral("dCA")), QStringLiteral("dCA:D"));
    EXPECT_EQ(nextSortText(QStringLiteral("dCA:D"), QStringLiteral("Age")), QStringLiteral("Age:D"));
}

// The progress of two loaded saves keeps both tables and builds a column when it is first read;
// every cell is the one of the progress built at once from the same tables.
TEST(ProgressTable, KeptTablesGiveTheCellsOfABuildAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray earlierBytes = support::demoSave();
    const QString a = dir.filePath(QStringLiteral("a.sav")), b = dir.filePath(QStringLiteral("b.sav"));
    ASSERT_TRUE(savegen::writeFile(a, earlierBytes));
    ASSERT_TRUE(savegen::writeFile(b, support::laterSeason(earlierBytes)));

    // The later save first: the order given does not matter.
    const Progress kept = loadProgress(b, a);
    const LoadedSave earlier = loadSave(a), later = loadSave(b);
    const Progress atOnce = buildProgress(*later.table, later.gameDate, *earlier.table, earlier.gameDate);
    const PlayerTable &lazy = *kept.table;
    for (int f : {pfield::Club0, field::Name, earlierField(5), changeField(7)})
        EXPECT_FALSE(lazy.columnBuilt(f)) << f;
    EXPECT_TRUE(kept.report.swapped);
    EXPECT_EQ(kept.report.both, atOnce.report.both);
    EXPECT_EQ(kept.report.sharedShare, atOnce.report.sharedShare);
    EXPECT_EQ(lazy.records(), atOnce.table->records());
    ASSERT_EQ(lazy.rowCount(), atOnce.table->rowCount());
    for (int f = lazy.fieldCount() - 1; f >= 0; --f)
        for (int r = 0; r < lazy.rowCount(); ++r) {
            ASSERT_EQ(lazy.isNull(r, f), atOnce.table->isNull(r, f)) << r << ' ' << f;
            ASSERT_EQ(lazy.valueText(r, f), atOnce.table->valueText(r, f)) << r << ' ' << f;
        }
}

// A query that names the progress fields it reads keeps just the saves' columns those need: the
// records and the cells read are the ones of the query that keeps everything; others are refused.
TEST(ProgressTable, AQueryNamingItsFieldsGivesTheSameCells)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray earlierBytes = support::demoSave();
    ProgressQuery query;
    query.earlierPath = dir.filePath(QStringLiteral("a.sav"));
    query.laterPath = dir.filePath(QStringLiteral("b.sav"));
    ASSERT_TRUE(savegen::writeFile(query.earlierPath, earlierBytes));
    ASSERT_TRUE(savegen::writeFile(query.laterPath, support::laterSeason(earlierBytes)));
    query.filter = QStringLiteral("dCA >= 0 and Age <= 30");
    query.status = StatusChoice::Both;
    query.sort = QStringLiteral("CA0:D");
    const Progress all = queryProgress(query);
    const PlayerTable &t = *all.table;
    const std::vector<int> read{t.fieldByName(QStringLiteral("Name")), pfield::Club0, pfield::Status,
                                t.fieldByName(QStringLiteral("dCA")), t.fieldByName(QStringLiteral("CA0")),
                                t.fieldByName(QStringLiteral("Age"))};
    query.fieldsRead = read;
    const Progress some = queryProgress(query);
    EXPECT_GT(some.table->recordCount(), 0);
    EXPECT_EQ(some.table->records(), t.records());
    for (int f : read)
        for (int r = 0; r < t.rowCount(); ++r)
            ASSERT_EQ(some.table->valueText(r, f), t.valueText(r, f)) << r << ' ' << f;
    EXPECT_THROW(some.table->valueText(0, t.fieldByName(QStringLiteral("dPA"))), TableError);
    EXPECT_THROW(some.table->valueText(0, field::Nation), TableError);
}
