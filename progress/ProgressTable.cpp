#include "ProgressTable.h"

#include "playertable/LoadPath.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveError.h"

#include <algorithm>
#include <array>

namespace kestrel::progress {

namespace {

// Cells of a source table's column read through its storage: the rows come from the matching,
// so every cell read is in range without a check per cell.
struct SourceColumns
{
    static bool isNull(const ColumnData &c, int row) { return c.nulls && c.nulls[row]; }
    static qint32 number(const ColumnData &c, int row)
    {
        return c.type == FieldType::Byte ? qint32(c.bytes[row]) : c.ints[row];
    }
};

// A table narrower than the player fields is refused before anything is built.
void requirePlayerFields(const PlayerTable &table)
{
    if (table.fieldCount() < kFieldCount)
        table.columnData(table.fieldCount());   // throws TableError
}

std::vector<qint64> uidsOf(const PlayerTable &table)
{
    return progress::uidsOf(table.columnData(field::UID), table.rowCount());
}

// The progress table's columns, worked out a column at a time from the two tables' columns and
// the matching: the same cells a row-by-row build would store, without a builder per cell. It
// holds the two tables (or, for tables it does not own, is built at once while they are there)
// and reads a column of theirs only when a progress column needs it.
class ProgressColumns : public ColumnSource
{
public:
    ProgressColumns(std::shared_ptr<const PlayerTable> earlier, std::shared_ptr<const PlayerTable> later,
                    std::vector<RowPair> pairs)
        : m_earlier(std::move(earlier)), m_later(std::move(later)), m_pairs(std::move(pairs))
    {
    }

    bool mayHoldNull(int) const override { return true; }

    void build(std::span<const int> fields, std::span<Column *const> columns, int rows) const override
    {
        const size_t n = std::min(size_t(std::max(rows, 0)), m_pairs.size());
        for (size_t k = 0; k < fields.size(); ++k)
            fill(fields[k], *columns[k], n);
    }

private:
    // A null cell: flagged, and the value a null holds in its array.
    static void setNull(Column &c, size_t r, size_t n)
    {
        if (c.nulls.empty())
            c.nulls.resize(n, 0);
        c.nulls[r] = 1;
        ++c.nullCount;
    }

    // One source cell: a column of a source table and a row of it (-1: none, the cell is null).
    struct Cell
    {
        const ColumnData *column;
        int row;
    };

    // Column `to` from the source cell each pair picks; a source column has the type of `to`,
    // or is a byte column for an integer one.
    template <typename CellOf>
    void copy(Column &to, size_t n, CellOf cellOf) const
    {
        switch (to.type) {
        case FieldType::Integer: to.ints.assign(n, 0); break;
        case FieldType::Byte: to.bytes.assign(n, 0); break;
        case FieldType::DateTime: to.days.assign(n, QDate().toJulianDay()); break;
        case FieldType::Text: to.offsets.reserve(n + 1); break;
        }
        for (size_t r = 0; r < n; ++r) {
            const Cell cell = cellOf(m_pairs[r]);
            if (cell.row < 0 || SourceColumns::isNull(*cell.column, cell.row)) {
                setNull(to, r, n);
                if (to.type == FieldType::Text)
                    to.appendText(QStringView());
                continue;
            }
            const ColumnData &from = *cell.column;
            switch (to.type) {
            case FieldType::Integer: to.ints[r] = SourceColumns::number(from, cell.row); break;
            case FieldType::Byte: to.bytes[r] = from.bytes[cell.row]; break;
            case FieldType::DateTime: to.days[r] = from.days[cell.row]; break;
            case FieldType::Text: to.appendText(from.text(cell.row)); break;
            }
        }
    }

    void fill(int field, Column &c, size_t n) const
    {
        if (field < kFieldCount) {
            // The player's own values: the later save's row, or the earlier one's when he is gone.
            const ColumnData later = m_later->columnData(field);
            const ColumnData earlier = m_earlier->columnData(field);
            copy(c, n, [&](const RowPair &p) { return p.later >= 0 ? Cell{&later, p.later} : Cell{&earlier, p.earlier}; });
            return;
        }
        if (field == pfield::Status) {
            c.offsets.reserve(n + 1);
            for (size_t r = 0; r < n; ++r)
                c.appendText(statusText(m_pairs[r].status()));
            return;
        }
        if (field == pfield::Club0) {
            const ColumnData club = m_earlier->columnData(field::Club);
            copy(c, n, [&](const RowPair &p) { return Cell{&club, p.earlier}; });
            return;
        }
        const int k = (field - pfield::FirstTracked) / 2;
        const ColumnData earlier = m_earlier->columnData(trackedFields()[size_t(k)]);
        if (field == earlierField(k)) {
            // The earlier value, for a player in both saves and for one who is gone.
            copy(c, n, [&](const RowPair &p) { return Cell{&earlier, p.earlier}; });
            return;
        }
        // The change, for a player in both saves with both values; the tracked values are small
        // (ages, abilities, byte ratings), so the difference fits.
        const ColumnData later = m_later->columnData(trackedFields()[size_t(k)]);
        c.ints.assign(n, 0);
        for (size_t r = 0; r < n; ++r) {
            const RowPair &pair = m_pairs[r];
            if (pair.status() != Status::Both || SourceColumns::isNull(earlier, pair.earlier)
                || SourceColumns::isNull(later, pair.later)) {
                setNull(c, r, n);
                continue;
            }
            c.ints[r] = qint32(qint64(SourceColumns::number(later, pair.later))
                               - SourceColumns::number(earlier, pair.earlier));
        }
    }

    std::shared_ptr<const PlayerTable> m_earlier;
    std::shared_ptr<const PlayerTable> m_later;
    std::vector<RowPair> m_pairs;
};

// The progress of two tables; `own` says whether the result may keep them (and so build its
// columns when first read) or must build every column before it returns.
Progress progressOf(std::shared_ptr<const PlayerTable> first, const QDate &firstDate,
                    std::shared_ptr<const PlayerTable> second, const QDate &secondDate, bool own);

} // namespace

const std::vector<int> &trackedFields()
{
    static const std::vector<int> fields = [] {
        std::vector<int> f{field::Age, field::CA, field::PA};
        for (int i = field::FirstPersonality; i <= field::RFoot; ++i)
            f.push_back(i);   // 8 personality ratings, 34 attributes, 15 positions, both feet
        return f;
    }();
    return fields;
}

const std::vector<FieldDef> &progressFields()
{
    static const std::vector<FieldDef> fields = [] {
        const auto &player = playerFields();
        std::vector<FieldDef> f(player.begin(), player.end());
        f.push_back(FieldDef{QStringLiteral("Status"), FieldType::Text, 4, false});
        FieldDef club0 = player[field::Club];
        club0.name = QStringLiteral("Club0");
        f.push_back(club0);
        for (int source : trackedFields()) {
            const QString &name = player[size_t(source)].name;
            f.push_back(FieldDef{name + QLatin1Char('0'), FieldType::Integer, 0, false});
            f.push_back(FieldDef{QLatin1Char('d') + name, FieldType::Integer, 0, false});
        }
        return f;
    }();
    return fields;
}

Progress buildProgress(const PlayerTable &first, const QDate &firstDate, const PlayerTable &second,
                       const QDate &secondDate)
{
    // Tables the caller keeps: borrowed, so every column is built before this returns.
    return progressOf(std::shared_ptr<const PlayerTable>(&first, [](const PlayerTable *) {}), firstDate,
                      std::shared_ptr<const PlayerTable>(&second, [](const PlayerTable *) {}), secondDate, false);
}

Progress buildProgress(std::shared_ptr<const PlayerTable> first, const QDate &firstDate,
                       std::shared_ptr<const PlayerTable> second, const QDate &secondDate)
{
    return progressOf(std::move(first), firstDate, std::move(second), secondDate, true);
}

namespace {

Progress progressOf(std::shared_ptr<const PlayerTable> first, const QDate &firstDate,
                    std::shared_ptr<const PlayerTable> second, const QDate &secondDate, bool own)
{
    requirePlayerFields(*first);
    requirePlayerFields(*second);
    const bool swapped = firstDate > secondDate;
    std::shared_ptr<const PlayerTable> earlier = swapped ? second : first;
    std::shared_ptr<const PlayerTable> later = swapped ? first : second;

    Matching matching = matchByUid(uidsOf(*earlier), uidsOf(*later));
    Progress progress;
    PairReport &report = progress.report;
    report.swapped = swapped;
    report.earlierDate = swapped ? secondDate : firstDate;
    report.laterDate = swapped ? firstDate : secondDate;
    report.both = matching.both;
    report.added = matching.added;
    report.gone = matching.gone;
    report.earlierRepeatedUids = matching.earlierRepeatedUids;
    report.laterRepeatedUids = matching.laterRepeatedUids;

    // Birthdays the two saves share, which tell one career from another.
    const CareerCheck career = checkCareer(matching.pairs, earlier->columnData(field::Brithday), earlier->rowCount(),
                                           later->columnData(field::Brithday), later->rowCount());
    report.sharedShare = career.sharedShare;
    report.otherCareer = career.otherCareer;

    progress.table = std::make_unique<PlayerTable>(progressFields());
    PlayerTable &out = *progress.table;
    SuspendedControls quiet(out);
    const int rows = int(matching.pairs.size());
    out.setLazyRows(rows, std::make_shared<ProgressColumns>(earlier, later, std::move(matching.pairs)));
    if (!own)
        out.buildColumns();
    out.setSortText(kDefaultSort);
    quiet.release();
    return progress;
}

} // namespace

ProgressLoadError::ProgressLoadError(const QString &path, const QString &message)
    : std::runtime_error(QStringLiteral("%1: %2").arg(path, message).toStdString()), m_path(path),
      m_message(message)
{
}

LoadedSave loadSave(const QString &path, MessageLanguage language, WorkSteps *steps,
                    const std::optional<std::vector<int>> &fieldsRead)
{
    LoadedSave loaded;
    loaded.table = std::make_unique<PlayerTable>();
    SaveData data;
    RunLog log;
    LoadHooks hooks;
    hooks.steps = steps;
    hooks.fieldsRead = fieldsRead;
    try {
        if (!loadPlayers(path, data, *loaded.table, log, hooks))
            throw ProgressLoadError(path, language == MessageLanguage::Chinese ? QStringLiteral("没有选择存档")
                                                                               : QStringLiteral("no save given"));
    } catch (const SaveError &e) {
        const LoadFailureText text = describeLoadFailure(e, language);
        throw ProgressLoadError(path, text.detail.isEmpty() ? text.summary : text.summary + QStringLiteral(" (") + text.detail + QLatin1Char(')'));
    } catch (const ProgressLoadError &) {
        throw;
    } catch (const std::exception &e) {
        throw ProgressLoadError(path, QString::fromUtf8(e.what()));
    }
    loaded.gameDate = data.gameDate;
    loaded.source = data.source;
    return loaded;
}

std::vector<int> playerFieldsRead(const std::vector<int> &progressFieldsRead)
{
    std::vector<int> fields{field::UID, field::Brithday};
    for (int f : progressFieldsRead) {
        if (f >= 0 && f < kFieldCount)
            fields.push_back(f);
        else if (f == pfield::Club0)
            fields.push_back(field::Club);
        else if (f >= pfield::FirstTracked && size_t(f - pfield::FirstTracked) / 2 < trackedFields().size())
            fields.push_back(trackedFields()[size_t(f - pfield::FirstTracked) / 2]);
    }
    return fields;
}

Progress loadProgress(const QString &earlierPath, const QString &laterPath, MessageLanguage language,
                      const std::optional<std::vector<int>> &progressFieldsRead)
{
    std::optional<std::vector<int>> fields;
    if (progressFieldsRead)
        fields = playerFieldsRead(*progressFieldsRead);
    LoadedSave earlier = loadSave(earlierPath, language, nullptr, fields);
    LoadedSave later = loadSave(laterPath, language, nullptr, fields);
    // The progress keeps both tables: its columns are built when first read.
    Progress progress = buildProgress(std::shared_ptr<const PlayerTable>(std::move(earlier.table)), earlier.gameDate,
                                      std::shared_ptr<const PlayerTable>(std::move(later.table)), later.gameDate);
    progress.earlierSource = earlier.source;
    progress.laterSource = later.source;
    return progress;
}

bool parseStatusChoice(const QString &text, StatusChoice &out)
{
    const QString t = text.trimmed().toLower();
    if (t == u"all")
        out = StatusChoice::All;
    else if (t == u"both")
        out = StatusChoice::Both;
    else if (t == u"new")
        out = StatusChoice::New;
    else if (t == u"gone")
        out = StatusChoice::Gone;
    else
        return false;
    return true;
}

QString queryFilter(const QString &freeFilter, StatusChoice status)
{
    QString statusCondition;
    switch (status) {
    case StatusChoice::All: break;
    case StatusChoice::Both: statusCondition = QStringLiteral("Status = 'both'"); break;
    case StatusChoice::New: statusCondition = QStringLiteral("Status = 'new'"); break;
    case StatusChoice::Gone: statusCondition = QStringLiteral("Status = 'gone'"); break;
    }
    const QString free = freeFilter.trimmed();
    if (free.isEmpty())
        return statusCondition;
    if (statusCondition.isEmpty())
        return free;
    return statusCondition + QStringLiteral(" and (") + free + QLatin1Char(')');
}

void applyQuery(PlayerTable &table, const QString &freeFilter, StatusChoice status, const QString &sort)
{
    const QString filter = queryFilter(freeFilter, status);
    SuspendedControls quiet(table);
    // The free filter alone first: its errors give positions in the text as typed, and a text
    // that only parses inside the parentheses ("a) or (b") never reaches the joined filter.
    table.setFilterText(freeFilter);
    table.setFilterText(filter);
    table.setFiltered(!filter.isEmpty());
    table.setSortText(sort.trimmed().isEmpty() ? kDefaultSort : sort);
    quiet.release();
}

} // namespace kestrel::progress

namespace kestrel::progress {

Progress queryProgress(const ProgressQuery &query, MessageLanguage language)
{
    Progress progress = loadProgress(query.earlierPath, query.laterPath, language, query.fieldsRead);
    applyQuery(*progress.table, query.filter, query.status, query.sort);
    return progress;
}

} // namespace kestrel::progress

namespace kestrel::progress {

QString nextSortText(const QString &current, const QString &fieldName)
{
    const QString descending = fieldName + QStringLiteral(":D");
    return current == descending ? fieldName + QStringLiteral(":A") : descending;
}

int changeSign(const PlayerTable &table, int row, int field)
{
    if (field < pfield::FirstTracked || (field - pfield::FirstTracked) % 2 == 0 || field >= table.fieldCount()
        || table.isNull(row, field))
        return 0;
    const qint32 v = table.intValue(row, field);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

std::vector<ProfileLine> profileLines(const PlayerTable &table, int row)
{
    std::vector<ProfileLine> lines;
    const std::vector<int> &tracked = trackedFields();
    for (int f = 0; f < field::PersonOffset; ++f) {
        ProfileLine line;
        line.field = table.field(f).name;
        line.now = table.valueText(row, f);
        if (f == field::Club) {
            line.before = table.valueText(row, pfield::Club0);
        } else if (const auto it = std::find(tracked.begin(), tracked.end(), f); it != tracked.end()) {
            const int k = int(it - tracked.begin());
            line.before = table.valueText(row, earlierField(k));
            if (!table.isNull(row, changeField(k))) {
                const qint32 change = table.intValue(row, changeField(k));
                line.change = change > 0 ? QStringLiteral("+%1").arg(change) : QString::number(change);
                line.sign = change > 0 ? 1 : change < 0 ? -1 : 0;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace kestrel::progress
