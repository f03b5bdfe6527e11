#include "Schema.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kestrel {

const std::array<FieldDef, kFieldCount> &playerFields()
{
    static const std::array<FieldDef, kFieldCount> fields = [] {
        std::array<FieldDef, kFieldCount> f;
        int i = 0;
        auto add = [&](const char *name, FieldType type, int size = 0) {
            f[i] = FieldDef{QString::fromUtf8(name), type, size, i == 0};
            ++i;
        };
        add("UID", FieldType::Integer);
        add("Name", FieldType::Text, 24);
        add("Nation", FieldType::Text, 10);
        add("Brithday", FieldType::DateTime);
        add("Age", FieldType::Integer);
        add("Club", FieldType::Text, 40);
        add("Position", FieldType::Text, 48);
        add("CA", FieldType::Integer);
        add("PA", FieldType::Integer);
        for (const char *name : {"适应", "雄心", "决心", "忠诚", "承压", "职业", "体育", "脾气",
                                 "传中", "带球", "抢断", "射门", "远射", "头球", "弹跳", "传球",
                                 "决断", "团队", "速度", "强壮", "体能", "技术", "稳定", "侵略",
                                 "大赛", "伤病", "领导", "多样", "死球", "点球", "视野", "跑位",
                                 "站位", "工投", "才华", "手型", "大脚", "灵活", "高空", "反应",
                                 "交流", "手球", "GK", "SW", "DL", "DC", "DR", "DM", "ML", "MC",
                                 "MR", "FL", "AM", "FR", "ST", "WL", "WR", "LFoot", "RFoot"})
            add(name, FieldType::Byte);
        add("球员信息", FieldType::Text, 8);
        add("球员属性", FieldType::Text, 8);
        Q_ASSERT(i == kFieldCount);
        return f;
    }();
    return fields;
}

const std::array<QString, 15> &positionNames()
{
    static const std::array<QString, 15> names{
        QStringLiteral("GK"), QStringLiteral("SW"), QStringLiteral("DL"), QStringLiteral("DC"),
        QStringLiteral("DR"), QStringLiteral("DM"), QStringLiteral("ML"), QStringLiteral("MC"),
        QStringLiteral("MR"), QStringLiteral("FL"), QStringLiteral("AM"), QStringLiteral("FR"),
        QStringLiteral("ST"), QStringLiteral("WL"), QStringLiteral("WR")};
    return names;
}

int editDistance(QStringView a, QStringView b, int limit)
{
    // Optimal string alignment distance over three rows of the shorter text.
    if (a.size() < b.size())
        std::swap(a, b);
    if (a.size() - b.size() > limit)
        return limit + 1;   // every extra character is an edit
    std::vector<int> row(size_t(b.size()) + 1), prev(row.size()), prevPrev(row.size());
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        std::swap(prevPrev, prev);
        std::swap(prev, row);
        row[0] = int(i);
        int best = row[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            int d = std::min({prev[size_t(j)] + 1, row[size_t(j - 1)] + 1,
                              prev[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped ("nmae") count as one edit.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d = std::min(d, prevPrev[size_t(j - 2)] + 1);
            row[size_t(j)] = d;
            best = std::min(best, d);
        }
        // No later row comes below the smallest of this one (a swap reaches back two rows, but
        // never below this row's diagonal neighbour).
        if (best > limit)
            return limit + 1;
    }
    return row.back();
}

QStringList closestFieldNames(const QString &name, std::span<const FieldDef> fields, int count)
{
    const QString wanted = name.trimmed().toLower();
    const QStringView compared = QStringView(wanted).first(std::min(wanted.size(), kSuggestionLength));
    struct Scored { int score; int field; };
    std::vector<Scored> scored;
    int best = std::numeric_limits<int>::max() - 1;
    for (int i = 0; i < int(fields.size()); ++i) {
        const QString candidate = fields[size_t(i)].name.toLower();
        // A name that starts or holds what was typed ("nat" -> Nation) is as close as one edit:
        // what it holds beside it are its only edits.
        int score = !wanted.isEmpty() && candidate.contains(wanted)
            ? int(std::min<qsizetype>(candidate.size() - wanted.size(), 1))
            : editDistance(compared, candidate, best);
        if (score > best)
            continue;   // further than the best so far: never among the names given
        best = score;
        scored.push_back({score, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score < b.score; });
    QStringList names;
    for (const Scored &s : scored) {
        // The best matches only: a typo names its field, not every field as far away.
        if (names.size() >= count || s.score > scored.front().score)
            break;
        names << fields[size_t(s.field)].name;
    }
    return names;
}

} // namespace kestrel
