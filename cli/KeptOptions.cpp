// --view and --shortlist of `players`: the window's saved views and shared shortlists.
#include "KeptOptions.h"

#include "keep/Shortlist.h"
#include "keep/Views.h"
#include "playertable/FilterExpression.h"

namespace kestrel::cli {

Option viewOption()
{
    return Option{{QStringLiteral("view")},
                  QStringLiteral("Apply the view NAME saved in the window (its columns, sort and filter; "
                                 "docs/kept-files.md). --columns, --sort and --filter given as well win over it."),
                  QStringLiteral("NAME")};
}

Option shortlistOption()
{
    return Option{{QStringLiteral("shortlist")},
                  QStringLiteral("Keep only the players listed in the shortlist file FILE (the window's 关注名单, "
                                 "exported or kept; docs/kept-files.md), ANDed with the filter."),
                  QStringLiteral("FILE")};
}

KeptOptions KeptOptions::read(const Invocation &inv)
{
    KeptOptions kept;
    if (inv.isSet(QStringLiteral("view"))) {
        const QString name = inv.value(QStringLiteral("view"));
        keep::KeptRead read;
        const keep::ViewList views = keep::readViews(&read);
        // A damaged views file does not stop the run: its message is shown, and the lookup goes on
        // with whatever readViews() returned.
        if (read.troubled())
            inv.say(read.message());
        const keep::SavedView *view = views.find(name);
        if (!view)
            throw UsageError{views.views.empty()
                                 ? QStringLiteral("--view %1: no view is saved (%2)").arg(name, keep::keptPath(keep::kViewsFile))
                                 : QStringLiteral("--view %1: no such view; the saved views: %2")
                                       .arg(name, views.names().join(QStringLiteral(", ")))};
        const QString hint = playerFieldsHint();
        // Each part of the view is taken only when its option was not given, so an explicit
        // --columns, --sort or --filter wins and the view's version of it is never parsed.
        if (!inv.isSet(QStringLiteral("columns")) && !view->columns.isEmpty())
            kept.columns = parseColumns(view->columns.join(u','), playerFields(), hint);
        if (!inv.isSet(QStringLiteral("sort")) && !view->sort.isEmpty())
            kept.sort = parseSortKeys(view->sort, playerFields(), hint);
        if (!inv.isSet(QStringLiteral("filter")) && !view->filter.isEmpty()) {
            try {
                // The view's filter is parsed only as a check, so a bad saved filter fails now as
                // a usage error naming the view; the text is kept, not the parsed form.
                FilterExpression::parse(view->filter, playerFields());
            } catch (const FilterError &e) {
                throw UsageError{QStringLiteral("--view %1: %2").arg(name, filterErrorMessage(e, hint))};
            }
            kept.filter = view->filter;
        }
    }
    if (inv.isSet(QStringLiteral("shortlist"))) {
        const QString path = inv.value(QStringLiteral("shortlist"));
        try {
            // Turns the shortlist file into filter text; a KeptDamage becomes a usage error naming
            // the file.
            kept.shortlist = keep::shortlistFilter(keep::readShortlistFile(path));
        } catch (const keep::KeptDamage &damage) {
            throw UsageError{QStringLiteral("--shortlist %1: not a shortlist file: %2").arg(path, damage.what)};
        }
    }
    return kept;
}

QString KeptOptions::apply(Invocation &inv) const
{
    // inv.filter is left as given; the caller applies the filter text this returns.
    const QString result = filterFor(inv);
    inv.columns = columnsFor(inv);
    inv.sort = sortFor(inv);
    return result;
}

std::vector<int> KeptOptions::columnsFor(const Invocation &inv) const
{
    // The view's columns if the view supplied them, else the invocation's own.
    return columns.value_or(inv.columns);
}

std::vector<SortKey> KeptOptions::sortFor(const Invocation &inv) const
{
    return sort.value_or(inv.sort);
}

QString KeptOptions::filterFor(const Invocation &inv) const
{
    QString result = filter.value_or(inv.filter);
    if (shortlist)
        result = result.isEmpty() ? *shortlist : QStringLiteral("(%1) and (%2)").arg(result, *shortlist);
    return result;
}

} // namespace kestrel::cli
