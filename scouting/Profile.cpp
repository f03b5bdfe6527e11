/*
 * Reads one player's table row into a Profile and turns a Profile into plain text. profileOf fills
 * the identity fields, then CA, PA, both feet, each rating group in ratingGroups() order and the
 * 15 position ratings. The ratings go through valueOf, which also asks the optional EarlierValues
 * callback for a previous value so that ProfileValue::text() can show the change. bandOf and
 * bandLegend map a rating to one of four colour bands and give each band's range label.
 */
#include "Profile.h"

#include "playertable/DateText.h"
#include "playertable/FieldLabels.h"

#include <QStringList>
#include <algorithm>

namespace kestrel::scouting {

// Upper bounds are inclusive and tested in rising order, so 0 and negative values land in Weak and
// anything above 15 (up to the scaled 32) in Excellent; 10 is Fair, 11 is Good.
Band bandOf(int value)
{
    if (value <= 5)
        return Band::Weak;
    if (value <= 10)
        return Band::Fair;
    if (value <= 15)
        return Band::Good;
    return Band::Excellent;
}

QString bandLegend(Band band)
{
    switch (band) {
    case Band::Weak: return QStringLiteral("1–5");
    case Band::Fair: return QStringLiteral("6–10");
    case Band::Good: return QStringLiteral("11–15");
    case Band::Excellent: return QStringLiteral("16+");
    }
    // Reached only for a value outside the enum's four members, which gets an empty label.
    return {};
}

// Only indexes 0..14 are looked up; any other index returns an empty string.
QString positionTitle(int index)
{
    // The position rating field's Chinese name, as every header's tooltip gives it.
    return index >= 0 && index < 15 ? fieldChineseName(positionNames()[size_t(index)]) : QString();
}

const std::vector<FieldGroup> &ratingGroups()
{
    // Built once on first call and returned by reference, so every caller shares the same vector;
    // the numbers are table field indexes, and profileOf reads them in exactly this order.
    static const std::vector<FieldGroup> groups{
        {QStringLiteral("性格"), {9, 10, 11, 12, 13, 14, 15, 16}},
        {QStringLiteral("技术"), {17, 18, 19, 20, 21, 22, 24, 30, 37, 38}},
        {QStringLiteral("精神"), {25, 26, 32, 35, 39, 40, 41, 42, 43}},
        {QStringLiteral("身体"), {23, 27, 28, 29, 46}},
        {QStringLiteral("守门"), {44, 45, 47, 48, 49, 50}},
        {QStringLiteral("隐藏"), {31, 33, 34, 36}},
    };
    return groups;
}

QString changeText(int earlier, int now)
{
    // changeText(12, 14) gives d = 2 and "12 → 14 (+2)"; a negative d keeps QString::number's own
    // minus sign, and zero is written ±0.
    const int d = now - earlier;
    const QString delta = d > 0 ? QStringLiteral("+%1").arg(d) : d < 0 ? QString::number(d) : QStringLiteral("±0");
    return QStringLiteral("%1 → %2 (%3)").arg(earlier).arg(now).arg(delta);
}

QString ProfileValue::text() const
{
    // An earlier value switches to the change form: earlier 12 with value 14 reads "12 → 14 (+2)".
    return earlier ? changeText(*earlier, value) : QString::number(value);
}

namespace {

// A null cell reads as 0. The earlier callback is called only when one was given, and a nullopt
// from it leaves earlier unset, so text() shows the plain value.
ProfileValue valueOf(const PlayerTable &table, int row, int field, const EarlierValues &earlier)
{
    ProfileValue v;
    v.field = field;
    v.name = table.field(field).name;
    v.value = table.isNull(row, field) ? 0 : table.intValue(row, field);
    if (earlier)
        v.earlier = earlier(field);
    return v;
}

} // namespace

Profile profileOf(const PlayerTable &table, int row, const EarlierValues &earlier)
{
    Profile p;
    // An out-of-range row returns the default Profile: row -1, no groups and no positions.
    if (row < 0 || row >= table.rowCount())
        return p;
    p.row = row;
    p.uid = table.isNull(row, field::UID) ? 0 : table.intValue(row, field::UID);
    p.name = table.valueText(row, field::Name);
    p.nation = table.valueText(row, field::Nation);
    // As the window's caption writes the game date (and the grid its birthdays).
    p.birthday = table.isNull(row, field::Brithday) ? QString() : shortDateText(table.dateValue(row, field::Brithday));
    p.club = table.valueText(row, field::Club);
    p.position = table.valueText(row, field::Position);
    p.age = table.isNull(row, field::Age) ? 0 : table.intValue(row, field::Age);
    p.ca = valueOf(table, row, field::CA, earlier);
    p.pa = valueOf(table, row, field::PA, earlier);
    p.leftFoot = valueOf(table, row, field::LFoot, earlier);
    p.rightFoot = valueOf(table, row, field::RFoot, earlier);
    // One ProfileGroup per rating group, with the same title and the same field order.
    for (const FieldGroup &g : ratingGroups()) {
        ProfileGroup group{g.title, {}};
        for (int f : g.fields)
            group.values.push_back(valueOf(table, row, f, earlier));
        p.groups.push_back(std::move(group));
    }
    // best starts at 0, so a player whose position ratings are all 0 or null gets no mark; every
    // position tied with the top rating is marked.
    int best = 0;
    for (int i = 0; i < 15; ++i) {
        const int f = field::FirstPosition + i;
        const int rating = table.isNull(row, f) ? 0 : table.intValue(row, f);
        p.positions.push_back({i, positionNames()[size_t(i)], rating, false});
        best = std::max(best, rating);
    }
    for (PositionRating &r : p.positions)
        r.best = best > 0 && r.rating == best;
    return p;
}

QString profileText(const Profile &p)
{
    QStringList lines;
    lines << QStringLiteral("%1 (UID %2)").arg(p.name).arg(p.uid)
          << QStringLiteral("国籍: %1").arg(p.nation)
          << QStringLiteral("生日: %1 (%2岁)").arg(p.birthday).arg(p.age)
          << QStringLiteral("俱乐部: %1").arg(p.club)
          << QStringLiteral("位置: %1").arg(p.position)
          << QStringLiteral("CA: %1  PA: %2").arg(p.ca.text(), p.pa.text())
          << QStringLiteral("左脚: %1  右脚: %2").arg(p.leftFoot.text(), p.rightFoot.text());
    for (const ProfileGroup &g : p.groups) {
        lines << QString() << g.title;
        for (const ProfileValue &v : g.values)
            lines << QStringLiteral("  %1\t%2").arg(v.name, v.text());
    }
    lines << QString() << QStringLiteral("位置评分");
    for (const PositionRating &r : p.positions)
        lines << QStringLiteral("  %1\t%2%3").arg(r.name).arg(r.rating).arg(r.best ? QStringLiteral(" ★") : QString());
    // Groups are separated by a blank line, and the text ends with a newline after its last line.
    return lines.join(u'\n') + u'\n';
}

} // namespace kestrel::scouting
