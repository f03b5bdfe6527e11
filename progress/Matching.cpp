#include "Matching.h"

#include <QHash>
#include <algorithm>

namespace kestrel::progress {

QString statusText(Status status)
{
    switch (status) {
    case Status::Both: return QStringLiteral("both");
    case Status::New: return QStringLiteral("new");
    case Status::Gone: return QStringLiteral("gone");
    }
    return {};
}

std::vector<qint64> uidsOf(const ColumnData &uidColumn, int rows)
{
    std::vector<qint64> uids(size_t(std::max(rows, 0)));
    for (int row = 0; row < rows; ++row) {
        if (uidColumn.nulls && uidColumn.nulls[row])
            uids[size_t(row)] = kNoUid;
        else
            uids[size_t(row)] = uidColumn.type == FieldType::Byte ? qint64(uidColumn.bytes[row]) : qint64(uidColumn.ints[row]);
    }
    return uids;
}

Matching matchByUid(std::span<const qint64> earlierUids, std::span<const qint64> laterUids)
{
    Matching m;
    // Earlier rows chained by UID in row order: head[uid] is the first row not yet taken,
    // nextSame[row] the next earlier row with the same UID.
    QHash<qint64, int> head;
    head.reserve(qsizetype(earlierUids.size()));
    std::vector<int> nextSame(earlierUids.size(), -1);
    QHash<qint64, int> last;
    last.reserve(qsizetype(earlierUids.size()));
    for (int row = 0; row < int(earlierUids.size()); ++row) {
        const qint64 uid = earlierUids[size_t(row)];
        if (uid == kNoUid)
            continue;
        auto it = last.find(uid);
        if (it == last.end()) {
            head.insert(uid, row);
            last.insert(uid, row);
        } else {
            if (head.value(uid) == *it)
                ++m.earlierRepeatedUids;   // the second row with this UID
            nextSame[size_t(*it)] = row;
            *it = row;
        }
    }
    last.clear();

    std::vector<bool> taken(earlierUids.size(), false);
    QHash<qint64, int> seenLater;
    seenLater.reserve(qsizetype(laterUids.size()));
    m.pairs.reserve(laterUids.size() + earlierUids.size() / 8);
    for (int row = 0; row < int(laterUids.size()); ++row) {
        const qint64 uid = laterUids[size_t(row)];
        RowPair pair{row, -1};
        if (uid != kNoUid) {
            if (++seenLater[uid] == 2)
                ++m.laterRepeatedUids;
            auto it = head.find(uid);
            if (it != head.end() && *it >= 0) {
                pair.earlier = *it;
                taken[size_t(*it)] = true;
                *it = nextSame[size_t(*it)];
            }
        }
        if (pair.earlier < 0)
            ++m.added;
        else
            ++m.both;
        m.pairs.push_back(pair);
    }
    for (int row = 0; row < int(earlierUids.size()); ++row)
        if (!taken[size_t(row)]) {
            m.pairs.push_back(RowPair{-1, row});
            ++m.gone;
        }
    return m;
}

double sharedShare(int shared, int earlierCount, int laterCount)
{
    const int smaller = std::min(earlierCount, laterCount);
    return smaller > 0 ? double(shared) / double(smaller) : 0.0;
}

CareerCheck checkCareer(std::span<const RowPair> pairs, const ColumnData &earlierBirthdays, int earlierCount,
                        const ColumnData &laterBirthdays, int laterCount)
{
    const auto known = [](const ColumnData &c, int row) { return !(c.nulls && c.nulls[row]); };
    int shared = 0;
    for (const RowPair &pair : pairs) {
        if (pair.status() == Status::Both && known(laterBirthdays, pair.later) && known(earlierBirthdays, pair.earlier)
            && earlierBirthdays.days[pair.earlier] == laterBirthdays.days[pair.later])
            ++shared;
    }
    CareerCheck check;
    check.sharedShare = sharedShare(shared, earlierCount, laterCount);
    check.otherCareer = check.sharedShare < kSameCareerShare;
    return check;
}

QStringList PairReport::notes() const
{
    QStringList out;
    const QString earlierText = earlierDate.toString(Qt::ISODate), laterText = laterDate.toString(Qt::ISODate);
    if (swapped)
        out << QStringLiteral("the saves were given in the wrong order: the earlier one is the save of %1, "
                              "the later one that of %2; compared in that order")
                   .arg(earlierText, laterText);
    else if (earlierDate == laterDate)
        out << QStringLiteral("both saves have the same game date, %1").arg(laterText);
    if (otherCareer)
        out << QStringLiteral("only %1% of the players are in both saves: probably not the same career")
                   .arg(qRound(sharedShare * 100));
    if (earlierRepeatedUids || laterRepeatedUids)
        out << QStringLiteral("UIDs held by more than one player (earlier save %1, later save %2) are "
                              "paired in save order")
                   .arg(earlierRepeatedUids)
                   .arg(laterRepeatedUids);
    return out;
}

QStringList PairReport::notesZh() const
{
    QStringList out;
    const QString earlierText = earlierDate.toString(Qt::ISODate), laterText = laterDate.toString(Qt::ISODate);
    if (swapped)
        out << QStringLiteral("两个存档的先后顺序反了：已按 %1（较早）→ %2（较晚）比较").arg(earlierText, laterText);
    else if (earlierDate == laterDate)
        out << QStringLiteral("两个存档的游戏日期相同（%1）").arg(laterText);
    if (otherCareer)
        out << QStringLiteral("只有 %1% 的球员在两个存档中都出现：可能不是同一个生涯的存档")
                   .arg(qRound(sharedShare * 100));
    if (earlierRepeatedUids || laterRepeatedUids)
        out << QStringLiteral("有重复的 UID（旧存档 %1 个，新存档 %2 个），按存档中的顺序配对")
                   .arg(earlierRepeatedUids)
                   .arg(laterRepeatedUids);
    return out;
}

QString PairReport::summary() const
{
    return QStringLiteral("%1 → %2: both %3, new %4, gone %5")
        .arg(earlierDate.toString(Qt::ISODate), laterDate.toString(Qt::ISODate))
        .arg(both)
        .arg(added)
        .arg(gone);
}

QString PairReport::summaryZh() const
{
    return QStringLiteral("%1 → %2：两档都有 %3，新增 %4，消失 %5")
        .arg(earlierDate.toString(Qt::ISODate), laterDate.toString(Qt::ISODate))
        .arg(both)
        .arg(added)
        .arg(gone);
}

} // namespace kestrel::progress
