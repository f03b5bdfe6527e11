// The columns of a loaded save are worked out when first read. Read in any order, through the
// sort, the filter and the cells, they hold what building every column at once gives.
#include "playertable/LoadPath.h"
#include "playertable/PanelFilter.h"
#include "playertable/RowAssembly.h"
#include "SaveGen.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <optional>

using namespace kestrel;
namespace sg = kestrel::savegen;

namespace {

struct Loaded
{
    SaveData data;
    PlayerTable table;
};

std::unique_ptr<Loaded> load(const QString &path)
{
    auto l = std::make_unique<Loaded>();
    RunLog log([] { return quint32(0); });
    loadPlayers(path, l->data, l->table, log);
    return l;
}

QString savePath(QTemporaryDir &dir, const sg::SaveRecipe &recipe)
{
    const QString path = dir.filePath(QStringLiteral("s.sav"));
    EXPECT_TRUE(sg::writeFile(path, sg::writeSave(recipe)));
    return path;
}

// One save loaded twice: once with every column built at once, once left to build lazily.
struct BuiltAndLazy
{
    QTemporaryDir dir;
    std::unique_ptr<Loaded> built, lazy;

    explicit BuiltAndLazy(const sg::SaveRecipe &recipe)
    {
        const QString path = savePath(dir, recipe);
        built = load(path);
        built->table.buildColumns();
        lazy = load(path);
    }
};

} // namespace

TEST(LazyColumns, EveryCellOfALargeSaveEqualsAllColumnsBuiltAtOnce)
{
    const BuiltAndLazy loaded(sg::largeRecipe(200000, 100000, 5));
    Loaded *const all = loaded.built.get();
    Loaded *const lazy = loaded.lazy.get();
    PlayerTable &t = lazy->table;
    ASSERT_EQ(t.rowCount(), 100000);
    for (int f = 0; f < kFieldCount; ++f)
        EXPECT_FALSE(t.columnBuilt(f)) << f;

    // What a user does first builds only the columns it reads.
    t.setSortKeys({SortKey{field::Name, true}});
    t.setFilterText(QStringLiteral("CA >= 120 and Nation <> ''"));
    t.setFiltered(true);
    EXPECT_GT(t.recordCount(), 0);
    for (int f = 0; f < kFieldCount; ++f)
        EXPECT_EQ(t.columnBuilt(f), f == field::Name || f == field::CA || f == field::Nation) << f;
    EXPECT_EQ(t.records(), [&] {
        all->table.setSortKeys({SortKey{field::Name, true}});
        all->table.setFilterText(QStringLiteral("CA >= 120 and Nation <> ''"));
        all->table.setFiltered(true);
        return all->table.records();
    }());

    // The rest, last field first, through the cells.
    for (int f = kFieldCount - 1; f >= 0; --f) {
        SCOPED_TRACE(all->table.field(f).name.toStdString());
        for (int r = 0; r < t.rowCount(); ++r) {
            ASSERT_EQ(t.isNull(r, f), all->table.isNull(r, f)) << r;
            ASSERT_EQ(t.valueText(r, f), all->table.valueText(r, f)) << r;
        }
    }
}

TEST(LazyColumns, ThePanelAtStartAndThePaSortReadNoTextColumn)
{
    const BuiltAndLazy loaded(sg::largeRecipe(4000, 2000, 4));
    Loaded *const all = loaded.built.get();
    Loaded *const lazy = loaded.lazy.get();
    for (PlayerTable *t : {&all->table, &lazy->table}) {
        t->setFilterText(defaultPanelExpression());
        t->setFiltered(true);
        t->setSortText(QStringLiteral("PA:D"));
    }
    EXPECT_EQ(lazy->table.records(), all->table.records());
    EXPECT_GT(lazy->table.recordCount(), 0);
    for (int f : {field::Name, field::Nation, field::Club, field::Position, field::PersonOffset})
        EXPECT_FALSE(lazy->table.columnBuilt(f)) << f;
}

TEST(LazyColumns, CellsAreTheRowByRowValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = savePath(dir, sg::largeRecipe(4000, 2000, 9));
    SaveData data;
    PlayerTable table;
    std::vector<RowValues> expected;
    RunLog log([] { return quint32(0); });
    LoadHooks hooks;
    hooks.rowsBuilt = [&](const SaveData &d) {
        for (size_t i = 0; i < d.personCount(); ++i) {
            const PersonBlock person = d.person(i);
            if (person.playerIndex() != -1)
                expected.push_back(buildRow(person, *d.playerOf(person), d));
        }
    };
    loadPlayers(path, data, table, log, hooks);
    ASSERT_EQ(size_t(table.rowCount()), expected.size());
    PlayerTable reference;
    for (const RowValues &row : expected)
        reference.appendRow(row);
    for (int f = kFieldCount - 1; f >= 0; --f)
        for (int r = 0; r < table.rowCount(); ++r) {
            ASSERT_EQ(table.isNull(r, f), reference.isNull(r, f)) << r << ' ' << f;
            ASSERT_EQ(table.valueText(r, f), reference.valueText(r, f)) << r << ' ' << f;
        }
}

TEST(LazyColumns, AnAppendedRowBuildsTheOthersFirst)
{
    const BuiltAndLazy loaded(sg::largeRecipe(400, 200, 3));
    Loaded *const built = loaded.built.get();
    Loaded *const lazy = loaded.lazy.get();
    RowValues first;
    for (int f = 0; f < kFieldCount; ++f) {
        switch (built->table.field(f).type) {
        case FieldType::Integer:
        case FieldType::Byte: first[size_t(f)] = qint64(built->table.intValue(0, f)); break;
        case FieldType::Text: first[size_t(f)] = built->table.textValue(0, f); break;
        case FieldType::DateTime: first[size_t(f)] = built->table.dateValue(0, f); break;
        }
    }
    lazy->table.appendRow(first);
    built->table.appendRow(first);
    ASSERT_EQ(lazy->table.rowCount(), built->table.rowCount());
    for (int r = 0; r < lazy->table.rowCount(); ++r)
        for (int f = 0; f < kFieldCount; ++f)
            ASSERT_EQ(lazy->table.valueText(r, f), built->table.valueText(r, f)) << r << ' ' << f;
}

// The command line names the fields it reads before the load: those columns are built at once,
// the save's bytes go with the load, and a field not named cannot be read.
TEST(LazyColumns, ALoadKeepingSomeFieldsHoldsTheirCellsAndLetsTheBytesGo)
{
    const QByteArray bytes = sg::writeSave(sg::largeRecipe(4000, 2000, 6));
    const std::vector<int> kept{field::Name, field::CA, field::Brithday, field::Club};
    struct Case
    {
        std::optional<std::vector<int>> fieldsRead;
        bool bytesKept;
    };
    for (const Case &c : {Case{std::nullopt, true}, Case{kept, false}}) {
        SCOPED_TRACE(c.fieldsRead ? "fields named" : "every field");
        QByteArray shared(bytes.constData(), bytes.size());   // a copy of its own
        SaveData data;
        PlayerTable table;
        RunLog log([] { return quint32(0); });
        LoadHooks hooks;
        hooks.fieldsRead = c.fieldsRead;
        loadPlayersFromBytes(shared, data, table, log, hooks);
        // The window's load keeps the bytes for the columns not built yet; the other lets them go.
        EXPECT_EQ(!shared.isDetached(), c.bytesKept);
        ASSERT_EQ(table.rowCount(), 2000);
        for (int f = 0; f < kFieldCount; ++f)
            EXPECT_EQ(table.columnBuilt(f), !c.bytesKept && std::count(kept.begin(), kept.end(), f)) << f;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sav"));
    ASSERT_TRUE(sg::writeFile(path, bytes));
    const std::unique_ptr<Loaded> all = load(path);
    Loaded some;
    RunLog log([] { return quint32(0); });
    LoadHooks hooks;
    hooks.fieldsRead = kept;
    loadPlayers(path, some.data, some.table, log, hooks);
    for (int f : kept)
        for (int r = 0; r < all->table.rowCount(); ++r) {
            ASSERT_EQ(some.table.isNull(r, f), all->table.isNull(r, f)) << r << ' ' << f;
            ASSERT_EQ(some.table.valueText(r, f), all->table.valueText(r, f)) << r << ' ' << f;
        }
    // Filtered and sorted by the fields kept, the records are the same.
    for (PlayerTable *t : {&all->table, &some.table}) {
        t->setFilterText(QStringLiteral("CA >= 100 and Club <> 'None'"));
        t->setFiltered(true);
        t->setSortKeys({SortKey{field::Name, false}});
    }
    EXPECT_GT(some.table.recordCount(), 0);
    EXPECT_EQ(some.table.records(), all->table.records());

    // A field not kept: its cells, a filter and a sort on it are refused, naming it.
    EXPECT_THROW(some.table.intValue(0, field::PA), TableError);
    EXPECT_THROW(some.table.textValue(0, field::Nation), TableError);
    some.table.setFilterText(QStringLiteral("Age < 30"));
    try {
        some.table.recordCount();
        ADD_FAILURE() << "a filter on a field not kept passed";
    } catch (const TableError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"Age\""))) << e.message().toStdString();
    }
    some.table.setFiltered(false);
    some.table.setSortKeys({SortKey{field::UID, false}});
    EXPECT_THROW(some.table.recordCount(), TableError);
}
