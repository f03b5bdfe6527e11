/*
 * Turns two saves' UID columns into player pairs and describes the pair. uidsOf reads a UID per
 * row, orderByUid sorts the rows with UIDs by UID, and matchByUid walks two such orders side by
 * side to pair rows and count both, new and gone. checkCareer then counts paired players with
 * equal birthdays to judge whether the saves share a career. PairReport turns these counts and the
 * dates into English or Chinese lines.
 */
#include "Matching.h"

#include "playertable/DateText.h"

#include <algorithm>
#include <utility>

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
    // A negative row count gives an empty vector, and the loop below does not run.
    std::vector<qint64> uids(size_t(std::max(rows, 0)));
    for (int row = 0; row < rows; ++row) {
        // A null flag wins over the stored value, so an empty UID becomes kNoUid whatever its
        // array holds.
        if (uidColumn.nulls && uidColumn.nulls[row])
            uids[size_t(row)] = kNoUid;
        else
            uids[size_t(row)] = uidColumn.type == FieldType::Byte ? qint64(uidColumn.bytes[row]) : qint64(uidColumn.ints[row]);
    }
    return uids;
}

UidOrder orderByUid(std::span<const qint64> uids)
{
    UidOrder order;
    order.rowCount = int(uids.size());
    // Keys as unsigned numbers in the order of the signed UIDs, with their rows in row order.
    std::vector<quint64> keys;
    keys.reserve(uids.size());
    order.rows.reserve(uids.size());
    bool sorted = true;
    for (int row = 0; row < int(uids.size()); ++row) {
        const qint64 uid = uids[size_t(row)];
        // Rows without a UID get no entry, so they never pair, but rowCount still counts them.
        if (uid == kNoUid)
            continue;
        // Flipping the top bit maps signed order onto unsigned order: -1 becomes 0x7FFF…FFFF and 0
        // becomes 0x8000…0000, so -1 still sorts before 0.
        const quint64 key = quint64(uid) ^ (quint64(1) << 63);
        // Keys that already ascend, as they do when the save lists rows by UID, skip the sort
        // entirely.
        sorted = sorted && (keys.empty() || keys.back() <= key);
        keys.push_back(key);
        order.rows.push_back(row);
    }
    if (!sorted) {
        // A stable radix sort over the bits in which the keys differ (the rows of one UID keep
        // their order): a few passes over the arrays instead of a hash table per UID.
        const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
        // Sorting key minus low limits the passes to the bits of the span: UIDs 1000 to 5000 span
        // 4000, which needs 12 bits and so two 11-bit passes.
        const quint64 low = *lo, span = *hi - *lo;
        constexpr int kBits = 11;
        constexpr size_t kBuckets = size_t(1) << kBits;
        std::vector<quint64> keysOut(keys.size());
        std::vector<int> rowsOut(keys.size());
        std::vector<size_t> at(kBuckets);
        // The loop stops once no bits of the span remain above shift. The shift < 64 guard caps it
        // at six passes.
        for (int shift = 0; shift < 64 && (span >> shift) != 0; shift += kBits) {
            std::fill(at.begin(), at.end(), 0);
            for (quint64 key : keys)
                ++at[((key - low) >> shift) & (kBuckets - 1)];
            size_t sum = 0;
            for (size_t &a : at)
                sum += std::exchange(a, sum);
            for (size_t i = 0; i < keys.size(); ++i) {
                // Keys are placed in their current order, which keeps the sort stable, so rows of
                // one UID stay in row order across passes.
                const size_t to = at[((keys[i] - low) >> shift) & (kBuckets - 1)]++;
                keysOut[to] = keys[i];
                rowsOut[to] = order.rows[i];
            }
            keys.swap(keysOut);
            order.rows.swap(rowsOut);
        }
    }
    order.uids.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        order.uids[i] = qint64(keys[i] ^ (quint64(1) << 63));
        // Each repeated UID counts once, at its second entry: for UIDs 7, 7, 7 the count rises at
        // i = 1 but not at i = 2.
        if (i > 0 && order.uids[i] == order.uids[i - 1] && (i < 2 || order.uids[i - 2] != order.uids[i]))
            ++order.repeatedUids;   // the second row with this UID
    }
    return order;
}

Matching matchByUid(std::span<const qint64> earlierUids, std::span<const qint64> laterUids)
{
    return matchByUid(orderByUid(earlierUids), orderByUid(laterUids));
}

Matching matchByUid(const UidOrder &earlier, const UidOrder &later)
{
    Matching m;
    m.earlierRepeatedUids = earlier.repeatedUids;
    m.laterRepeatedUids = later.repeatedUids;
    // Both orders side by side: the n-th row of a UID in one save pairs with its n-th in the other.
    std::vector<int> earlierOf(size_t(later.rowCount), -1);
    std::vector<bool> taken(size_t(earlier.rowCount), false);
    const size_t ne = earlier.uids.size(), nl = later.uids.size();
    for (size_t i = 0, j = 0; i < ne && j < nl;) {
        const qint64 a = earlier.uids[i], b = later.uids[j];
        if (a < b) {
            ++i;
        } else if (b < a) {
            ++j;
        } else {
            // Pairs the n-th entry of a UID on each side. When one side has more entries, the
            // outer loop then skips its leftovers, since they compare below the other side's next
            // UID, and they stay unpaired.
            for (; i < ne && j < nl && earlier.uids[i] == a && later.uids[j] == a; ++i, ++j) {
                earlierOf[size_t(later.rows[j])] = earlier.rows[i];
                taken[size_t(earlier.rows[i])] = true;
            }
        }
    }

    m.pairs.reserve(size_t(later.rowCount) + size_t(earlier.rowCount) / 8);
    // Each later row appears once, in row order, counted as new when it has no earlier row.
    for (int row = 0; row < later.rowCount; ++row) {
        const int e = earlierOf[size_t(row)];
        if (e < 0)
            ++m.added;
        else
            ++m.both;
        m.pairs.push_back(RowPair{row, e});
    }
    // Earlier rows left unpaired follow in row order, as gone.
    for (int row = 0; row < earlier.rowCount; ++row)
        if (!taken[size_t(row)]) {
            m.pairs.push_back(RowPair{-1, row});
            ++m.gone;
        }
    return m;
}

double sharedShare(int shared, int earlierCount, int laterCount)
{
    const int smaller = std::min(earlierCount, laterCount);
    // The share is over the smaller save, so 30 shared of saves with 40 and 100 players gives
    // 0.75. An empty save gives 0.
    return smaller > 0 ? double(shared) / double(smaller) : 0.0;
}

CareerCheck checkCareer(std::span<const RowPair> pairs, const ColumnData &earlierBirthdays, int earlierCount,
                        const ColumnData &laterBirthdays, int laterCount)
{
    // A column without a null array has every cell known.
    const auto known = [](const ColumnData &c, int row) { return !(c.nulls && c.nulls[row]); };
    int shared = 0;
    for (const RowPair &pair : pairs) {
        // Only pairs in both saves count, and only when both birthdays are known and hold the same
        // day number.
        if (pair.status() == Status::Both && known(laterBirthdays, pair.later) && known(earlierBirthdays, pair.earlier)
            && earlierBirthdays.days[pair.earlier] == laterBirthdays.days[pair.later])
            ++shared;
    }
    CareerCheck check;
    check.sharedShare = sharedShare(shared, earlierCount, laterCount);
    // A share of 0.4 is below 0.5, so the pair is flagged as another career.
    check.otherCareer = check.sharedShare < kSameCareerShare;
    return check;
}

QStringList PairReport::notes() const
{
    QStringList out;
    const QString earlierText = earlierDate.toString(Qt::ISODate), laterText = laterDate.toString(Qt::ISODate);
    // A swap note replaces the same-date note, because a swap needs the two dates to differ.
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
    // The window's words: dates as its caption writes them.
    const QString earlierText = shortDateText(earlierDate), laterText = shortDateText(laterDate);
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
        .arg(shortDateText(earlierDate), shortDateText(laterDate))
        .arg(both)
        .arg(added)
        .arg(gone);
}

} // namespace kestrel::progress
