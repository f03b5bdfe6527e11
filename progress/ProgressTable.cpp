#include "ProgressTable.h"

#include "playertable/LoadPath.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveError.h"

#include <algorithm>
#include <array>

namespace kestrel::progress {

namespace {

// One cell of a player table into the row being built (same type on both sides).
void copyCell(PlayerTable::RowBuilder &to, int toField, const PlayerTable &table, int row, int field)
{
    if (table.isNull(row, field)) {
        to.setNull(toField);
        return;
    }
    switch (table.field(field).type) {
    case FieldType::Integer:
    case FieldType::Byte:
        to.setInt(toField, table.intValue(row, field));
        break;
    case FieldType::Text:
        to.setText(toField, table.textView(row, field));
        break;
    case FieldType::DateTime:
        to.setDate(toField, table.dateValue(row, field));
        break;
    }
}

std::vector<qint64> uidsOf(const PlayerTable &table)
{
    std::vector<qint64> uids(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row)
        uids[size_t(row)] = table.isNull(row, field::UID) ? kNoUid : qint64(table.intValue(row, field::UID));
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
        SuspendedControls quiet(out);
        PlayerTable::RowBuilder row(out);
        std::array<FieldType, kFieldCount> types{};
        for (int f = 0; f < kFieldCount; ++f)
            types[size_t(f)] = playerFields()[size_t(f)].type;
        // The source row's numbers as they are copied; the changes reuse them.
        std::array<qint32, kFieldCount> numbers{};
        std::array<bool, kFieldCount> present{};
        for (const RowPair &pair : matching.pairs) {
            const PlayerTable &source = pair.later >= 0 ? later : earlier;
            const int sourceRow = pair.later >= 0 ? pair.later : pair.earlier;
            for (int f = 0; f < kFieldCount; ++f) {
                present[size_t(f)] = !source.isNull(sourceRow, f);
                if (!present[size_t(f)])
                    continue;   // a cell not set is empty
                switch (types[size_t(f)]) {
                case FieldType::Integer:
                case FieldType::Byte:
                    numbers[size_t(f)] = source.intValue(sourceRow, f);
                    row.setInt(f, numbers[size_t(f)]);
                    break;
                case FieldType::Text:
                    row.setText(f, source.textView(sourceRow, f));
                    break;
                case FieldType::DateTime:
                    row.setDate(f, source.dateValue(sourceRow, f));
                    break;
                }
            }
            row.setText(pfield::Status, statusText(pair.status()));
            if (pair.earlier >= 0)
                copyCell(row, pfield::Club0, earlier, pair.earlier, field::Club);
            if (pair.status() == Status::Both) {
                for (size_t k = 0; k < tracked.size(); ++k) {
                    const int f = tracked[k];
                    if (earlier.isNull(pair.earlier, f))
                        continue;
                    const qint64 was = earlier.intValue(pair.earlier, f);
                    row.setInt(earlierField(int(k)), was);
                    if (present[size_t(f)])
                        row.setInt(changeField(int(k)), qint64(numbers[size_t(f)]) - was);
                }
                if (present[field::Brithday] && !earlier.isNull(pair.earlier, field::Brithday)
                    && earlier.dateValue(pair.earlier, field::Brithday) == later.dateValue(pair.later, field::Brithday))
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
    return loaded;
}

Progress loadProgress(const QString &earlierPath, const QString &laterPath, MessageLanguage language)
{
    const LoadedSave earlier = loadSave(earlierPath, language);
    const LoadedSave later = loadSave(laterPath, language);
    return buildProgress(*earlier.table, earlier.gameDate, *later.table, later.gameDate);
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
