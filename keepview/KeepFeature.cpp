// The kept views, the shortlist and the recent saves, in the grid's context menu and keys.
#include "KeepFeature.h"

#include "ShortlistWindow.h"
#include "exportview/ExportFailure.h"
#include "keep/RecentSaves.h"
#include "windowkit/ErrorBox.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <QTableView>

namespace kestrel::keepview {

// Nothing is shown for a sound read; a troubled one shows its Chinese message in the error box
// over `parent`.
void reportKeptRead(QWidget *parent, const keep::KeptRead &read)
{
    if (read.troubled())
        showErrorBox(parent, read.chineseMessage());
}

namespace {

// Writes through keep/ (export's door); a failure goes to the export failure box.
template <typename Write>
bool writeReported(FeatureContext &context, Write write)
{
    // Only ExportError is caught and shown over the window, giving false; any other exception
    // passes on to the caller.
    try {
        write();
        return true;
    } catch (const ExportError &e) {
        dialogs::showExportFailure(&context.window(), exportFailureText(e));
        return false;
    }
}

} // namespace

void KeepFeature::install(FeatureContext &context)
{
    // A widget shortcut fires only while the grid has focus. The notice gives the number added, or
    // "already listed" when records were acted on but none were new; with no records there is no
    // notice.
    auto *mark = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), &context.grid());
    mark->setContext(Qt::WidgetShortcut);
    QObject::connect(mark, &QShortcut::activated, &context, [this, &context] {
        const std::vector<int> records = context.actedRecords();
        const int added = addToShortlist(context, records);
        if (added > 0)
            context.showNotice(QStringLiteral("已加入关注名单: %1 名球员").arg(added));
        else if (!records.empty())
            context.showNotice(QStringLiteral("已在关注名单中"));
    });
    auto *recent = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &context.window());
    recent->setContext(Qt::WindowShortcut);
    // The menu is built from the file at each press, so it shows the list as it is now. exec()
    // blocks until a choice is made; the menu opens a third of the way along the grid's top edge.
    QObject::connect(recent, &QShortcut::activated, &context, [this, &context] {
        QMenu menu(&context.window());
        fillRecentMenu(context, menu);
        menu.exec(context.grid().mapToGlobal(QPoint(context.grid().width() / 3, 0)));
    });
    // On each loaded save the save is recorded among the recent ones, and an open shortlist window
    // is refreshed against the new table.
    QObject::connect(&context, &FeatureContext::saveLoaded, &context, [this, &context] {
        recordShownSave(context);
        if (m_window)
            m_window->refresh();
    });
}

void KeepFeature::addMenuActions(FeatureContext &context, QMenu &menu)
{
    addViewMenu(context, menu);

    // The acted records are split by their UID into those already listed and those not, which
    // decides the add and remove entries below.
    const std::vector<int> acted = context.actedRecords();
    const keep::Shortlist &list = shortlist(context);
    std::vector<qint64> listed;
    bool anyNew = false;
    for (int record : acted) {
        const qint64 uid = context.table().intValue(context.table().rowAt(record), field::UID);
        if (list.contains(uid))
            listed.push_back(uid);
        else
            anyNew = true;
    }
    // `acted` is captured by value, so the action uses the records chosen when the menu was built.
    QAction *add = menu.addAction(QStringLiteral("加入关注名单"), &context,
                                  [this, &context, acted] { addToShortlist(context, acted); });
    add->setObjectName(QStringLiteral("addToShortlistAction"));
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // Disabled when every acted record is listed already, or when none was acted on.
    add->setEnabled(anyNew);
    // Offered only when some acted player is listed; only those UIDs are removed.
    if (!listed.empty()) {
        QAction *remove = menu.addAction(QStringLiteral("移出关注名单"), &context,
                                         [this, &context, listed] { removeFromShortlist(context, listed); });
        remove->setObjectName(QStringLiteral("removeFromShortlistAction"));
    }
    QAction *open = menu.addAction(QStringLiteral("关注名单… (%1)").arg(list.players.size()), &context,
                                   [this, &context] { openShortlist(context); });
    open->setObjectName(QStringLiteral("shortlistAction"));

    QMenu *recent = menu.addMenu(QStringLiteral("最近打开"));
    recent->setObjectName(QStringLiteral("recentMenu"));
    fillRecentMenu(context, *recent);
    menu.addSeparator();
}

// --- views

keep::SavedView KeepFeature::currentView(FeatureContext &context, const QString &name) const
{
    keep::SavedView view;
    view.name = name;
    const QHeaderView *header = context.grid().horizontalHeader();
    // Walks the header in visual order so the view keeps the displayed order. Hidden sections, and
    // grid columns past the table's fields, are left out.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column) && column < context.table().fieldCount())
            view.columns << context.table().field(column).name;
    }
    view.sort = context.table().sortText();
    view.filter = context.freeFilter();
    return view;
}

keep::ViewList KeepFeature::views(FeatureContext &context) const
{
    keep::KeptRead read;
    // The file is read at every call, with no cache, so changes made since the last read are seen;
    // damage is reported at each read.
    keep::ViewList list = keep::readViews(&read);
    reportKeptRead(&context.window(), read);
    return list;
}

bool KeepFeature::saveView(FeatureContext &context, const QString &name)
{
    // A blank name is refused without writing; the stored name is the trimmed one.
    if (name.trimmed().isEmpty())
        return false;
    // Read, change and write back: the list is taken from the file now, and put() replaces any
    // view of the same name.
    keep::ViewList list = views(context);
    list.put(currentView(context, name.trimmed()));
    return writeReported(context, [&] { keep::writeViews(list); });
}

bool KeepFeature::renameView(FeatureContext &context, const QString &from, const QString &to)
{
    keep::ViewList list = views(context);
    // A missing source or a taken target returns false with no write.
    if (!list.rename(from, to.trimmed()))
        return false;
    return writeReported(context, [&] { keep::writeViews(list); });
}

bool KeepFeature::deleteView(FeatureContext &context, const QString &name)
{
    keep::ViewList list = views(context);
    // Nothing matched means nothing is written.
    if (!list.remove(name))
        return false;
    return writeReported(context, [&] { keep::writeViews(list); });
}

bool KeepFeature::applyView(FeatureContext &context, const QString &name)
{
    const keep::ViewList list = views(context);
    const keep::SavedView *view = list.find(name);
    if (!view)
        return false;
    PlayerTable &table = context.table();
    QStringList unknown;
    // Columns and unknown names are worked out before anything changes, so the notice below can
    // list every missing field.
    const std::vector<int> columns = keep::columnsOf(table, *view, &unknown);
    bool applied = true;
    runReportingErrors(&context.window(), [&] {
        // Reset inside the lambda, so stopping early by the return below or by a throw out of it
        // leaves `applied` false and the columns untouched.
        applied = false;
        // The filter first (it applies the panel again), then the sort of the view.
        if (view->filter.trimmed().isEmpty()) {
            if (!context.freeFilter().isEmpty())
                context.clearFreeFilter();
        } else if (view->filter != context.freeFilter()) {
            context.setFreeFilter(view->filter);
            // A refused expression leaves the old filter in place, which reading it back shows.
            if (context.freeFilter() != view->filter)
                return;   // refused (reported by the window)
        }
        // An empty sort text keeps the table's present order; sortKeysOf and setSortKeys run
        // inside the reporting block.
        if (!view->sort.isEmpty())
            table.setSortKeys(keep::sortKeysOf(table, view->sort));
        applied = true;
    });
    if (!applied)
        return false;
    // When no name of the view is known, the column layout is left as it is.
    if (!columns.empty()) {
        QTableView &grid = context.grid();
        // The grid model can hold more columns than the table's fields; every one of them is shown
        // or hidden here.
        const int count = grid.model() ? grid.model()->columnCount() : 0;
        for (int column = 0; column < count; ++column) {
            const bool shown = std::find(columns.begin(), columns.end(), column) != columns.end();
            // Through m_showColumn the window's column chooser stays in step; without it the grid
            // is changed directly.
            if (m_showColumn)
                m_showColumn(column, shown);
            else
                grid.setColumnHidden(column, !shown);
        }
        QHeaderView *header = grid.horizontalHeader();
        // Each column moves to visual position `at` after the earlier ones fill 0..at-1, so the
        // final order is the view's. For [3,1], column 3 goes to visual 0, then column 1 to visual
        // 1.
        for (int at = 0; at < int(columns.size()); ++at)
            if (columns[size_t(at)] < count)
                header->moveSection(header->visualIndex(columns[size_t(at)]), at);
    }
    // The sort and filter may have moved or hidden rows, so the current record is selected again
    // and the grid returns to its top.
    context.selectCurrentRecord();
    context.grid().scrollToTop();
    // Unknown fields do not stop the view; they are listed in one notice, joined with "、".
    if (!unknown.isEmpty())
        context.showNotice(QStringLiteral("视图 %1: 没有字段 %2").arg(name, unknown.join(QStringLiteral("、"))));
    return true;
}

void KeepFeature::addViewMenu(FeatureContext &context, QMenu &menu)
{
    QMenu *viewMenu = menu.addMenu(QStringLiteral("视图"));
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    QWidget *parent = &context.window();
    viewMenu->addAction(QStringLiteral("保存当前视图…"), &context, [this, &context, parent] {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, QStringLiteral("保存当前视图"),
                                                   QStringLiteral("视图名称 (显示的列、排序和高级筛选):"),
                                                   QLineEdit::Normal, QString(), &ok).trimmed();
        if (!ok || name.isEmpty())
            return;
        // The file is read again at the click, so the replace question reflects the views kept
        // now.
        if (views(context).find(name)
            && QMessageBox::question(parent, QStringLiteral("保存当前视图"),
                                     QStringLiteral("视图“%1”已存在。\n要替换它吗？").arg(name))
                   != QMessageBox::Yes)
            return;
        // saveView reads and writes again; the notice appears only when the write succeeded.
        if (saveView(context, name))
            context.showNotice(QStringLiteral("已保存视图 %1").arg(name));
    });
    // Names are read when the menu is built. A view removed before its entry is clicked makes
    // applyView return false, with nothing shown.
    const QStringList names = views(context).names();
    // With no views, the menu holds only the save entry.
    if (names.isEmpty())
        return;
    viewMenu->addSeparator();
    for (const QString &name : names)
        viewMenu->addAction(name, &context, [this, &context, name] { applyView(context, name); });
    viewMenu->addSeparator();
    QMenu *rename = viewMenu->addMenu(QStringLiteral("重命名"));
    QMenu *remove = viewMenu->addMenu(QStringLiteral("删除"));
    for (const QString &name : names) {
        rename->addAction(name, &context, [this, &context, parent, name] {
            bool ok = false;
            const QString to = QInputDialog::getText(parent, QStringLiteral("重命名视图"), QStringLiteral("新名称:"),
                                                     QLineEdit::Normal, name, &ok).trimmed();
            // Nothing is done for a cancel, a blank name or an unchanged name; a false result is
            // shown as the name being taken.
            if (ok && !to.isEmpty() && to != name && !renameView(context, name, to))
                showErrorBox(parent, QStringLiteral("已有名为“%1”的视图").arg(to));
        });
        remove->addAction(name, &context, [this, &context, parent, name] {
            // Deleting asks first; only Yes removes the view.
            if (QMessageBox::question(parent, QStringLiteral("删除视图"), QStringLiteral("删除视图“%1”？").arg(name))
                == QMessageBox::Yes)
                deleteView(context, name);
        });
    }
}

// --- the shortlist

const keep::Shortlist &KeepFeature::shortlist(FeatureContext &context)
{
    // Read once, at first use. Later calls return the kept copy without rereading the file, so
    // damage is reported only at that first read.
    if (!m_shortlist) {
        keep::KeptRead read;
        m_shortlist = keep::readShortlist(&read);
        reportKeptRead(&context.window(), read);
    }
    return *m_shortlist;
}

bool KeepFeature::storeShortlist(FeatureContext &context)
{
    // The window is refreshed even when the write failed; the list in memory keeps the change
    // either way.
    const bool written = writeReported(context, [&] { keep::writeShortlist(*m_shortlist); });
    if (m_window)
        m_window->refresh();
    return written;
}

int KeepFeature::addToShortlist(FeatureContext &context, const std::vector<int> &records)
{
    // Loads m_shortlist before the dereference below.
    shortlist(context);
    const PlayerTable &table = context.table();
    // Each new entry is marked with the shown save's game date.
    const QDate date = context.shownSave().gameDate;
    int added = 0;
    // Records out of range are skipped, and an add() giving false is not counted.
    for (int record : records)
        if (record >= 0 && record < table.recordCount())
            added += m_shortlist->add(keep::entryOf(table, table.rowAt(record), date)) ? 1 : 0;
    // The file is written only when something was added.
    if (added > 0)
        storeShortlist(context);
    return added;
}

int KeepFeature::removeFromShortlist(FeatureContext &context, const std::vector<qint64> &uids)
{
    // Loads m_shortlist first; the file is written only when a UID was removed.
    shortlist(context);
    int removed = 0;
    for (qint64 uid : uids)
        removed += m_shortlist->remove(uid) ? 1 : 0;
    if (removed > 0)
        storeShortlist(context);
    return removed;
}

std::optional<int> KeepFeature::importShortlist(FeatureContext &context, const QString &path)
{
    shortlist(context);
    keep::Shortlist imported;
    // A damaged file gives nullopt after the box, which tells it apart from a file that added no
    // one (0).
    try {
        imported = keep::readShortlistFile(path);
    } catch (const keep::KeptDamage &damage) {
        showErrorBox(&context.window(), QStringLiteral("不是关注名单文件: %1\n%2").arg(path, damage.what));
        return std::nullopt;
    }
    // merge() returns the number of new players; only then is the file written.
    const int added = m_shortlist->merge(imported);
    if (added > 0)
        storeShortlist(context);
    return added;
}

ShortlistWindow *KeepFeature::openShortlist(FeatureContext &context)
{
    shortlist(context);
    // A single window; QPointer turns null once WA_DeleteOnClose has deleted it, so the next open
    // builds a new one.
    if (!m_window) {
        m_window = new ShortlistWindow(*this, context, &context.window());
        m_window->setObjectName(QStringLiteral("ShortlistWindow"));
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Refreshed at every open, so an existing window matches the list and the table of now.
    m_window->refresh();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

ShortlistWindow *KeepFeature::shortlistWindow() const
{
    return m_window;
}

// --- the recent saves

QStringList KeepFeature::recentSaves(FeatureContext &context) const
{
    keep::KeptRead read;
    // Read from the file at each call, with no cache.
    const QStringList list = keep::readRecentSaves(&read);
    reportKeptRead(&context.window(), read);
    return list;
}

void KeepFeature::recordShownSave(FeatureContext &context)
{
    const QString path = context.shownSave().path;
    // A save with no path, or the "-" path, is not recorded.
    if (path.isEmpty() || path == QStringLiteral("-"))
        return;
    keep::KeptRead read;
    try {
        // A failed write only gives a notice here, not a box; the read's state is reported
        // afterwards in both cases.
        keep::recordRecentSave(path, &read);
    } catch (const ExportError &e) {
        context.showNotice(QStringLiteral("最近打开的列表没有保存: %1").arg(e.message()));
    }
    reportKeptRead(&context.window(), read);
}

void KeepFeature::clearRecent(FeatureContext &context)
{
    writeReported(context, [] { keep::clearRecentSaves(); });
}

void KeepFeature::fillRecentMenu(FeatureContext &context, QMenu &menu)
{
    const QStringList saves = recentSaves(context);
    // The placeholder is disabled, so it cannot be chosen.
    if (saves.isEmpty()) {
        QAction *none = menu.addAction(QStringLiteral("(没有最近打开的存档)"));
        none->setEnabled(false);
    }
    int number = 0;
    for (const QString &path : saves) {
        ++number;
        const QFileInfo info(path);
        const bool there = info.isFile();
        // The mnemonic is number % 10: entries 1 to 9, then 0 for the tenth, then 1 again for the
        // eleventh.
        QAction *open = menu.addAction(QStringLiteral("&%1 %2").arg(number % 10).arg(info.fileName()), &context,
                                       [&context, path] { context.openSave(path); });
        open->setData(path);
        open->setToolTip(there ? path : QStringLiteral("%1\n文件不存在").arg(path));
        open->setStatusTip(path);
        // A file no longer on disk stays listed but disabled, with a tooltip that says so.
        open->setEnabled(there);
    }
    menu.setToolTipsVisible(true);
    menu.addSeparator();
    QAction *clear = menu.addAction(QStringLiteral("清除列表"), &context, [this, &context] { clearRecent(context); });
    clear->setObjectName(QStringLiteral("clearRecentAction"));
    // Clearing is offered only when there is something to clear.
    clear->setEnabled(!saves.isEmpty());
}

} // namespace kestrel::keepview
