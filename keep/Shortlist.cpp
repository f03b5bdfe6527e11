// The shortlist: its entries, its file, and the listed players against a loaded save.
#include "Shortlist.h"

#include <QFile>
#include <QJsonArray>
#include <unordered_map>

namespace kestrel::keep {

bool Shortlist::contains(qint64 uid) const
{
    // This is a linear scan, as the list is in marking order with no index.
    return std::any_of(players.begin(), players.end(), [uid](const ShortlistEntry &e) { return e.uid == uid; });
}

bool Shortlist::add(ShortlistEntry entry)
{
    // A player already listed keeps his first entry, date and values included. Later values are
    // ignored.
    if (contains(entry.uid))
        return false;
    players.push_back(std::move(entry));
    return true;
}

bool Shortlist::remove(qint64 uid)
{
    const auto before = players.size();
    // Every entry with this UID is removed. The result says whether any was.
    std::erase_if(players, [uid](const ShortlistEntry &e) { return e.uid == uid; });
    return players.size() != before;
}

int Shortlist::merge(const Shortlist &other)
{
    int added = 0;
    // Entries of `other` whose UIDs are already listed are skipped, so merging a list into itself
    // adds 0.
    for (const ShortlistEntry &entry : other.players)
        added += add(entry) ? 1 : 0;
    return added;
}

ShortlistEntry entryOf(const PlayerTable &table, int row, const QDate &gameDate)
{
    // The entry takes the row's UID, name, club, CA and PA as they are now, with the game date of
    // the save.
    return ShortlistEntry{table.intValue(row, field::UID), table.valueText(row, field::Name),
                          table.valueText(row, field::Club), table.intValue(row, field::CA),
                          table.intValue(row, field::PA), gameDate};
}

QJsonObject shortlistToJson(const Shortlist &list)
{
    QJsonArray players;
    for (const ShortlistEntry &e : list.players)
        players.append(QJsonObject{{QStringLiteral("uid"), e.uid},
                                   {QStringLiteral("name"), e.name},
                                   {QStringLiteral("club"), e.club},
                                   {QStringLiteral("ca"), e.ca},
                                   {QStringLiteral("pa"), e.pa},
                                   {QStringLiteral("markedOn"), e.markedOn.isValid()
                                        ? e.markedOn.toString(Qt::ISODate) : QString()}});
    return QJsonObject{{QStringLiteral("players"), players}};
}

namespace {

// A JSON number is a double. The value must have no fraction and lie within ±2^53, where every
// whole number is exact, so that a UID survives the cast to qint64.
bool isWhole(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return number == double(qint64(number)) && number >= -9007199254740992.0 && number <= 9007199254740992.0;
}

} // namespace

QString checkShortlist(const QJsonObject &object)
{
    const QJsonValue players = object.value(QStringLiteral("players"));
    if (!players.isArray())
        return QStringLiteral("\"players\" is not an array");
    const QJsonArray array = players.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Each message names the entry's index, such as "players[2].ca is not a whole number", and
        // the first fault found is reported.
        const QString at = QStringLiteral("players[%1]").arg(i);
        if (!array[i].isObject())
            return at + QStringLiteral(" is not an object");
        const QJsonObject e = array[i].toObject();
        for (const char *key : {"uid", "ca", "pa"})
            if (!isWhole(e.value(QLatin1String(key))))
                return at + QStringLiteral(".%1 is not a whole number").arg(QLatin1String(key));
        for (const char *key : {"name", "club", "markedOn"})
            if (!e.value(QLatin1String(key)).isString())
                return at + QStringLiteral(".%1 is not a text").arg(QLatin1String(key));
        const QString date = e.value(QStringLiteral("markedOn")).toString();
        // An empty markedOn stands for an unknown date. Any other text must parse as an ISO date.
        if (!date.isEmpty() && !QDate::fromString(date, Qt::ISODate).isValid())
            return at + QStringLiteral(".markedOn is not a date (yyyy-MM-dd)");
    }
    return {};
}

Shortlist shortlistFromJson(const QJsonObject &object)
{
    Shortlist list;
    for (const QJsonValue &value : object.value(QStringLiteral("players")).toArray()) {
        const QJsonObject e = value.toObject();
        // This goes through add, so a file repeating a UID yields only the first entry for it.
        list.add(ShortlistEntry{qint64(e.value(QStringLiteral("uid")).toDouble()),
                                e.value(QStringLiteral("name")).toString(), e.value(QStringLiteral("club")).toString(),
                                e.value(QStringLiteral("ca")).toInt(), e.value(QStringLiteral("pa")).toInt(),
                                QDate::fromString(e.value(QStringLiteral("markedOn")).toString(), Qt::ISODate)});
    }
    return list;
}

Shortlist readShortlist(KeptRead *read)
{
    KeptRead found = KeptFile(kShortlistFile).read(checkShortlist);
    // A missing or damaged file gives an empty list. A damaged one has been set aside.
    Shortlist list = found.object ? shortlistFromJson(*found.object) : Shortlist{};
    if (read)
        *read = std::move(found);
    return list;
}

void writeShortlist(const Shortlist &list)
{
    KeptFile(kShortlistFile).write(shortlistToJson(list));
}

Shortlist readShortlistFile(const QString &path)
{
    QFile file(path);
    // A shared file is read where it lies and never moved. An unopenable one throws KeptDamage
    // like a damaged one.
    if (!file.open(QIODevice::ReadOnly))
        throw KeptDamage{file.errorString()};
    return shortlistFromJson(parseKept(file.read(64 * 1024 * 1024), checkShortlist));
}

QByteArray shortlistBytes(const Shortlist &list)
{
    return keptBytes(shortlistToJson(list));
}

std::vector<ShortlistRow> compareShortlist(const Shortlist &list, const PlayerTable &table)
{
    std::unordered_map<qint64, int> rowOf;
    if (!list.players.empty())
        for (int row = table.rowCount() - 1; row >= 0; --row)   // the first row of a repeated UID
            rowOf[table.intValue(row, field::UID)] = row;
    std::vector<ShortlistRow> rows;
    rows.reserve(list.players.size());
    for (const ShortlistEntry &entry : list.players) {
        // A player the save lacks keeps row -1 and zero values. found() is false for him.
        ShortlistRow row{entry};
        if (const auto found = rowOf.find(entry.uid); found != rowOf.end()) {
            row.row = found->second;
            row.club = table.valueText(row.row, field::Club);
            row.ca = table.intValue(row.row, field::CA);
            row.pa = table.intValue(row.row, field::PA);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::unique_ptr<PlayerTable> shortlistTable(const std::vector<ShortlistRow> &rows)
{
    const auto &player = playerFields();
    std::vector<FieldDef> fields{player[field::UID], player[field::Name], player[field::Club], player[field::CA],
                                 player[field::PA]};
    fields.push_back(FieldDef{QStringLiteral("Marked"), FieldType::DateTime, 0, false});
    fields.push_back(FieldDef{QStringLiteral("Club0"), FieldType::Text, player[field::Club].size, false});
    fields.push_back(FieldDef{QStringLiteral("CA0"), FieldType::Integer, 0, false});
    fields.push_back(FieldDef{QStringLiteral("PA0"), FieldType::Integer, 0, false});
    fields.push_back(FieldDef{QStringLiteral("dCA"), FieldType::Integer, 0, false});
    fields.push_back(FieldDef{QStringLiteral("dPA"), FieldType::Integer, 0, false});
    fields.push_back(FieldDef{QStringLiteral("Found"), FieldType::Text, 3, false});
    auto table = std::make_unique<PlayerTable>(fields);
    table->create();
    for (const ShortlistRow &row : rows) {
        // Indices follow `fields` in order. Values not set stay default-constructed: Marked for an
        // unknown date, and dCA and dPA for a player the save lacks.
        std::vector<FieldValue> values(fields.size());
        values[0] = row.kept.uid;
        values[1] = row.kept.name;
        // A found player shows his values in the save, and an absent one his kept values. Columns
        // 6 to 8 always hold the kept values.
        values[2] = row.found() ? row.club : row.kept.club;
        values[3] = qint64(row.found() ? row.ca : row.kept.ca);
        values[4] = qint64(row.found() ? row.pa : row.kept.pa);
        if (row.kept.markedOn.isValid())
            values[5] = row.kept.markedOn;
        values[6] = row.kept.club;
        values[7] = qint64(row.kept.ca);
        values[8] = qint64(row.kept.pa);
        if (row.found()) {
            values[9] = qint64(row.caChange());
            values[10] = qint64(row.paChange());
        }
        values[11] = row.found() ? QStringLiteral("yes") : QStringLiteral("no");
        table->appendRow(std::span<const FieldValue>(values));
    }
    return table;
}

QString shortlistFilter(const Shortlist &list)
{
    // No UID is both below and above 0, so this filter keeps no row.
    if (list.players.empty())
        return QStringLiteral("UID < 0 and UID > 0");
    QStringList terms;
    for (const ShortlistEntry &entry : list.players)
        terms << QStringLiteral("UID = %1").arg(entry.uid);
    return terms.join(QStringLiteral(" or "));
}

} // namespace kestrel::keep
