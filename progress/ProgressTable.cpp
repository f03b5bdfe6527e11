#include "ProgressTable.h"

#include "playertable/LoadPath.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveError.h"

#include <algorithm>
#include <array>

namespace kestrel::progress {

namespace {

// The 70 player columns of a source table, read through their storage: the rows come from the
// matching, so every cell read is in range without a check per cell.
struct SourceColumns
{
    explicit SourceColumns(const PlayerTable &table)
    {
        table.buildColumns();   // every column is copied: built together
        for (int f = 0; f < kFieldCount; ++f)
            columns[size_t(f)] = table.columnData(f);   // throws TableError for a narrower table
    }
    const ColumnData &operator[](int f) const { return columns[size_t(f)]; }
    static bool isNull(const ColumnData &c, int row) { return c.nulls && c.nulls[row]; }
    static qint32 number(const ColumnData &c, int row)
    {
        return c.type == FieldType::Byte ? qint32(c.bytes[row]) : c.ints[row];
    }

    std::array<ColumnData, kFieldCount> columns;
};

// One cell of a source column into the row being built (same type on both sides).
void copyCell(PlayerTable::RowBuilder &to, int toField, const ColumnData &c, int row)
{
    if (SourceColumns::isNull(c, row)) {
        to.setNull(toField);
        return;
    }
    switch (c.type) {
    case FieldType::Integer:
    case FieldType::Byte:
        to.setInt(toField, SourceColumns::number(c, row));
        break;
    case FieldType::Text:
        to.setText(toField, c.text(row));
        break;
    case FieldType::DateTime:
        to.setDays(toField, c.days[row]);
        break;
    }
}

std::vector<qint64> uidsOf(const PlayerTable &table)
{
    const ColumnData uid = table.columnData(field::UID);
    std::vector<qint64> uids(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row)
        uids[size_t(row)] = SourceColumns::isNull(uid, row) ? kNoUid : qint64(SourceColumns::number(uid, row));
    return uids;
}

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
    const bool swapped = firstDate > secondDate;
    const PlayerTable &earlier = swapped ? second : first;
    const PlayerTable &later = swapped ? first : second;

    const Matching matching = matchByUid(uidsOf(earlier), uidsOf(later));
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

    const std::vector<FieldDef> &fields = progressFields();
    progress.table = std::make_unique<PlayerTable>(fields);
    PlayerTable &out = *progress.table;
    out.reserve(int(matching.pairs.size()));
    const std::vector<int> &tracked = trackedFields();
    int shared = 0;
    {
        const SourceColumns earlierColumns(earlier), laterColumns(later);
        SuspendedControls quiet(out);
        PlayerTable::RowBuilder row(out);
        // The source row's numbers as they are copied; the changes reuse them.
        std::array<qint32, kFieldCount> numbers{};
        std::array<bool, kFieldCount> present{};
        for (const RowPair &pair : matching.pairs) {
            const SourceColumns &source = pair.later >= 0 ? laterColumns : earlierColumns;
            const int sourceRow = pair.later >= 0 ? pair.later : pair.earlier;
            for (int f = 0; f < kFieldCount; ++f) {
                const ColumnData &c = source[f];
                present[size_t(f)] = !SourceColumns::isNull(c, sourceRow);
                if (!present[size_t(f)])
                    continue;   // a cell not set is empty
                switch (c.type) {
                case FieldType::Integer:
                case FieldType::Byte:
                    numbers[size_t(f)] = SourceColumns::number(c, sourceRow);
                    row.setInt(f, numbers[size_t(f)]);
                    break;
                case FieldType::Text:
                    row.setText(f, c.text(sourceRow));
                    break;
                case FieldType::DateTime:
                    row.setDays(f, c.days[sourceRow]);
                    break;
                }
            }
            row.setText(pfield::Status, statusText(pair.status()));
            if (pair.earlier >= 0)
                copyCell(row, pfield::Club0, earlierColumns[field::Club], pair.earlier);
            if (pair.status() == Status::Gone) {
                // Like Club0: a gone player's earlier values are his <name>0; no change to show.
                for (size_t k = 0; k < tracked.size(); ++k)
                    if (present[size_t(tracked[k])])
                        row.setInt(earlierField(int(k)), numbers[size_t(tracked[k])]);
            }
            if (pair.status() == Status::Both) {
                for (size_t k = 0; k < tracked.size(); ++k) {
                    const ColumnData &c = earlierColumns[tracked[k]];
                    if (SourceColumns::isNull(c, pair.earlier))
                        continue;
                    const qint64 was = SourceColumns::number(c, pair.earlier);
                    row.setInt(earlierField(int(k)), was);
                    if (present[size_t(tracked[k])])
                        row.setInt(changeField(int(k)), qint64(numbers[size_t(tracked[k])]) - was);
                }
                const ColumnData &was = earlierColumns[field::Brithday];
                const ColumnData &now = laterColumns[field::Brithday];
                if (present[field::Brithday] && !SourceColumns::isNull(was, pair.earlier)
                    && was.days[pair.earlier] == now.days[pair.later])
                    ++shared;
            }
            row.commit();   // cells not set are empty
        }
        out.setSortText(kDefaultSort);
        quiet.release();
    }
    report.sharedShare = sharedShare(shared, earlier.rowCount(), later.rowCount());
    report.otherCareer = report.sharedShare < kSameCareerShare;
    return progress;
}

ProgressLoadError::ProgressLoadError(const QString &path, const QString &message)
    : std::runtime_error(QStringLiteral("%1: %2").arg(path, message).toStdString()), m_path(path),
      m_message(message)
{
}

LoadedSave loadSave(const QString &path, MessageLanguage language)
{
    LoadedSave loaded;
    loaded.table = std::make_unique<PlayerTable>();
    SaveData data;
    RunLog log;
    try {
        if (!loadPlayers(path, data, *loaded.table, log))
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

Progress loadProgress(const QString &earlierPath, const QString &laterPath, MessageLanguage language)
{
    const LoadedSave earlier = loadSave(earlierPath, language);
    const LoadedSave later = loadSave(laterPath, language);
    Progress progress = buildProgress(*earlier.table, earlier.gameDate, *later.table, later.gameDate);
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
    Progress progress = loadProgress(query.earlierPath, query.laterPath, language);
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
