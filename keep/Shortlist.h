#pragma once

#include "KeptFile.h"
#include "playertable/PlayerTable.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The shortlist (关注名单): players marked by UID, each with the game date and his values when
// marked, kept in shortlist.json (docs/kept-files.md). Compared with any loaded save by UID: his
// values there and the change since he was marked; a player the save lacks is absent.
namespace kestrel::keep {

struct ShortlistEntry
{
    qint64 uid = 0;
    QString name, club;
    int ca = 0, pa = 0;
    QDate markedOn;   // the game date of the save he was marked in (invalid: unknown)
    bool operator==(const ShortlistEntry &) const = default;
};

struct Shortlist
{
    std::vector<ShortlistEntry> players;   // in the order marked
    bool contains(qint64 uid) const;
    // False when the UID is listed already (the first marking is kept).
    bool add(ShortlistEntry entry);
    bool remove(qint64 uid);
    // Adds the players of `other` not listed yet; the number added.
    int merge(const Shortlist &other);
};

inline const QString kShortlistFile = QStringLiteral("shortlist.json");

// Table row `row` of `table` (the 70 player fields) as marked on `gameDate`.
ShortlistEntry entryOf(const PlayerTable &table, int row, const QDate &gameDate);

QJsonObject shortlistToJson(const Shortlist &list);
Shortlist shortlistFromJson(const QJsonObject &object);   // of a sound object
QString checkShortlist(const QJsonObject &object);

// The kept shortlist; a damaged file is set aside and reported in `read` (when given).
Shortlist readShortlist(KeptRead *read = nullptr);
void writeShortlist(const Shortlist &list);   // throws ExportError
// A shared shortlist file anywhere (import, kestrel-cli --shortlist): read, never set aside.
// Throws KeptDamage (a file that cannot be read included).
Shortlist readShortlistFile(const QString &path);
// The bytes of a shortlist file, to share (written through the door by the caller).
QByteArray shortlistBytes(const Shortlist &list);

// A listed player against a loaded save.
struct ShortlistRow
{
    ShortlistEntry kept;
    int row = -1;   // his row in the save's table; -1: the save does not hold him
    QString club;   // his values in the save (when found)
    int ca = 0, pa = 0;
    bool found() const { return row >= 0; }
    int caChange() const { return ca - kept.ca; }
    int paChange() const { return pa - kept.pa; }
    bool clubChanged() const { return found() && club != kept.club; }
};

// Every listed player, in the list's order, found by UID in `table` (the 70 player fields).
std::vector<ShortlistRow> compareShortlist(const Shortlist &list, const PlayerTable &table);

// The comparison as a table to export: UID, Name, Club, CA, PA, Marked (the game date),
// Club0, CA0, PA0, dCA, dPA, Found ("yes"/"no"); absent players keep their kept values.
std::unique_ptr<PlayerTable> shortlistTable(const std::vector<ShortlistRow> &rows);

// A filter expression that keeps the listed players: "UID = 1 or UID = 2"; one that keeps
// nobody for an empty list.
QString shortlistFilter(const Shortlist &list);

} // namespace kestrel::keep
