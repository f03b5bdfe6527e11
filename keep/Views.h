#pragma once

#include "KeptFile.h"
#include "playertable/PlayerTable.h"

#include <QString>
#include <QStringList>
#include <vector>

// Saved views: a named set of shown columns (in their order), a sort and a free filter, kept in
// views.json (docs/kept-files.md). The window applies one from the grid's menu ("视图"), and
// `kestrel-cli players SAVE --view NAME` applies the same file.
namespace kestrel::keep {

struct SavedView
{
    QString name;
    QStringList columns;   // field names, in the order shown
    QString sort;          // the table's sort text: "PA:D,Age:A"; "" keeps the order as it is
    QString filter;        // the free filter's expression; "" for none
    bool operator==(const SavedView &) const = default;
};

struct ViewList
{
    std::vector<SavedView> views;
    const SavedView *find(const QString &name) const;
    QStringList names() const;
    // Adds `view`, or replaces the one of its name.
    void put(SavedView view);
    bool rename(const QString &from, const QString &to);   // false: no such view, or `to` is taken
    bool remove(const QString &name);
};

inline const QString kViewsFile = QStringLiteral("views.json");

QJsonObject viewsToJson(const ViewList &list);
// The list of a sound object (parseKept with checkViews).
ViewList viewsFromJson(const QJsonObject &object);
QString checkViews(const QJsonObject &object);

// The kept list; a damaged file is set aside and reported in `read` (when given), and gives none.
ViewList readViews(KeptRead *read = nullptr);
// Throws ExportError.
void writeViews(const ViewList &list);

// Sort keys of a sort text "PA:D,Age:A" over `table`'s fields. Throws TableError.
std::vector<SortKey> sortKeysOf(const PlayerTable &table, const QString &sort);
// The field positions of `view`'s columns in `table`; names the table lacks go to `unknown`.
std::vector<int> columnsOf(const PlayerTable &table, const SavedView &view, QStringList *unknown = nullptr);

} // namespace kestrel::keep
