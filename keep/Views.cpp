// Saved views: the list, its file and what a view names in a table.
#include "Views.h"

#include <QJsonArray>

namespace kestrel::keep {

// Linear scan in list order; the first view of that name wins, though put() keeps names unique.
// The pointer is into `views`, so any later put() or remove() on the list can leave it dangling.
const SavedView *ViewList::find(const QString &name) const
{
    for (const SavedView &view : views)
        if (view.name == name)
            return &view;
    return nullptr;
}

// Names in list order, which is the order addViewMenu lists them in.
QStringList ViewList::names() const
{
    QStringList names;
    for (const SavedView &view : views)
        names << view.name;
    return names;
}

// Names match exactly, with case and spaces as given; callers trim first. A replaced view keeps
// its place, and a new one goes last.
void ViewList::put(SavedView view)
{
    for (SavedView &kept : views)
        if (kept.name == view.name) {
            kept = std::move(view);
            return;
        }
    views.push_back(std::move(view));
}

// A blank target, or one held by another view, is refused before any search. When from equals to,
// the check passes and the result only says whether `from` exists. With views "A" and "B",
// rename("A","B") is false and rename("A","A") is true.
bool ViewList::rename(const QString &from, const QString &to)
{
    if (to.trimmed().isEmpty() || (from != to && find(to)))
        return false;
    for (SavedView &view : views)
        if (view.name == from) {
            view.name = to;
            return true;
        }
    return false;
}

// Every view of that name is erased; true when at least one was.
bool ViewList::remove(const QString &name)
{
    const auto before = views.size();
    std::erase_if(views, [&](const SavedView &view) { return view.name == name; });
    return views.size() != before;
}

// Gives {"views":[{"name","columns","sort","filter"}, ...]} in list order, the same shape
// checkViews accepts.
QJsonObject viewsToJson(const ViewList &list)
{
    QJsonArray views;
    for (const SavedView &view : list.views)
        views.append(QJsonObject{{QStringLiteral("name"), view.name},
                                 {QStringLiteral("columns"), QJsonArray::fromStringList(view.columns)},
                                 {QStringLiteral("sort"), view.sort},
                                 {QStringLiteral("filter"), view.filter}});
    return QJsonObject{{QStringLiteral("views"), views}};
}

// An empty string means sound; otherwise the text names the first fault found, with its path, e.g.
// "views[2].sort is not a text". Duplicate names are not a fault here.
QString checkViews(const QJsonObject &object)
{
    const QJsonValue views = object.value(QStringLiteral("views"));
    if (!views.isArray())
        return QStringLiteral("\"views\" is not an array");
    const QJsonArray array = views.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString at = QStringLiteral("views[%1]").arg(i);
        if (!array[i].isObject())
            return at + QStringLiteral(" is not an object");
        const QJsonObject view = array[i].toObject();
        for (const char *key : {"name", "sort", "filter"})
            if (!view.value(QLatin1String(key)).isString())
                return at + QStringLiteral(".%1 is not a text").arg(QLatin1String(key));
        // Same rule as rename() and saveView: a name of only spaces counts as empty.
        if (view.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            return at + QStringLiteral(".name is empty");
        const QJsonValue columns = view.value(QStringLiteral("columns"));
        if (!columns.isArray())
            return at + QStringLiteral(".columns is not an array");
        for (const QJsonValue &column : columns.toArray())
            if (!column.isString())
                return at + QStringLiteral(".columns holds a value that is not a text");
    }
    return {};
}

// Relies on checkViews having passed: the to*() conversions silently give empty values on a wrong
// type. Duplicate names collapse through put(), so the last entry's content sits at the first
// one's position.
ViewList viewsFromJson(const QJsonObject &object)
{
    ViewList list;
    for (const QJsonValue &value : object.value(QStringLiteral("views")).toArray()) {
        const QJsonObject view = value.toObject();
        QStringList columns;
        for (const QJsonValue &column : view.value(QStringLiteral("columns")).toArray())
            columns << column.toString();
        list.put(SavedView{view.value(QStringLiteral("name")).toString(), columns,
                           view.value(QStringLiteral("sort")).toString(), view.value(QStringLiteral("filter")).toString()});
    }
    return list;
}

ViewList readViews(KeptRead *read)
{
    // found.object is used before `found` is moved into the caller's `read`; when the read gives
    // no object, the list is empty.
    KeptRead found = KeptFile(kViewsFile).read(checkViews);
    ViewList list = found.object ? viewsFromJson(*found.object) : ViewList{};
    if (read)
        *read = std::move(found);
    return list;
}

void writeViews(const ViewList &list)
{
    KeptFile(kViewsFile).write(viewsToJson(list));
}

// Empty parts are dropped, so "PA:D,,Age:A" yields two parts. A part for which parseSortKey gives
// no key is left out without notice.
std::vector<SortKey> sortKeysOf(const PlayerTable &table, const QString &sort)
{
    std::vector<SortKey> keys;
    for (const QString &part : sort.split(u',', Qt::SkipEmptyParts))
        if (const std::optional<SortKey> key = table.parseSortKey(part))
            keys.push_back(*key);
    return keys;
}

// Repeated names keep only their first position, and unknown names are collected only when
// `unknown` is given. With PA at field 3 and Age at field 1, ["PA","Age","PA","Foo"] gives [3,1]
// and unknown ["Foo"].
std::vector<int> columnsOf(const PlayerTable &table, const SavedView &view, QStringList *unknown)
{
    std::vector<int> columns;
    for (const QString &name : view.columns) {
        const int field = table.fieldIndex(name);
        if (field >= 0 && std::find(columns.begin(), columns.end(), field) == columns.end())
            columns.push_back(field);
        else if (field < 0 && unknown)
            *unknown << name;
    }
    return columns;
}

} // namespace kestrel::keep
