// Scouting in the window: the player profile (Enter or the context menu on a grid row), the
// comparison list and dialog, the free filter (Ctrl+F), copying rows (Ctrl+C), fitting the columns.
#include "ScoutingActions.h"

#include "ComparisonDialog.h"
#include "FreeFilterDialog.h"
#include "ProfileDialog.h"
#include "windowkit/ErrorBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTableView>

namespace kestrel::scouting {

namespace {

// Enter on the grid opens the profile of the selected row (double-click stays the widening).
class GridKeys : public QObject
{
public:
    // Parented to the context, so the filter is deleted along with it.
    explicit GridKeys(FeatureContext &context) : QObject(&context), m_context(context) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return and the keypad's Enter open the current record's profile and are consumed.
            // Every other key passes on to the grid.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                openProfile(m_context);
                return true;
            }
        }
        return false;
    }

private:
    FeatureContext &m_context;
};

} // namespace

// Returns the context's single scouting state, creating it on the first call.
ScoutingState &ScoutingState::of(FeatureContext &context)
{
    // Found by name: the state has no meta-object of its own for findChild to tell it apart.
    static const QString name = QStringLiteral("ScoutingState");
    // Only direct children are searched. A child is used only when both its name matches and the
    // cast succeeds.
    for (QObject *child : context.children())
        if (child->objectName() == name)
            if (auto *state = dynamic_cast<ScoutingState *>(child))
                return *state;
    // Named here so that later calls find this object instead of creating another. Every feature
    // asking through this context shares the same list.
    auto *state = new ScoutingState(&context);
    state->setObjectName(name);
    return *state;
}

dialogs::ProfileDialog *openProfile(FeatureContext &context, int record)
{
    // -1 means the grid's current record. If no row is current, or the record is out of range, no
    // dialog is made.
    if (record < 0)
        record = context.currentRecord();
    if (record < 0 || record >= context.table().recordCount())
        return nullptr;
    auto *dialog = new dialogs::ProfileDialog(context.table(), &context.window());
    dialog->setObjectName(QStringLiteral("ProfileDialog"));
    // The dialog deletes itself on close; the caller's pointer is only good while it is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: the table cannot change under the dialog while it steps through it.
    dialog->setWindowModality(Qt::WindowModal);
    // Keeps the grid on the record the dialog shows. setRecNo is given shown + 1, so record 0
    // becomes 1. The row is then selected and scrolled into view.
    QObject::connect(dialog, &dialogs::ProfileDialog::recordShown, &context, [&context](int shown) {
        context.table().setRecNo(shown + 1);
        context.selectCurrentRecord();
        context.grid().scrollTo(context.grid().currentIndex());
    });
    // Only the file name of the shown save is used, without its directories.
    dialog->setSaveName(QFileInfo(context.shownSave().path).fileName());
    dialog->resize(820, 640);
    // Filling before show means the dialog opens complete. The resulting recordShown also moves
    // the grid to the record.
    dialog->showRecord(record);
    dialog->show();
    return dialog;
}

dialogs::ComparisonDialog *openComparison(FeatureContext &context)
{
    // rowsIn gives the table rows of the collected players. With fewer than two, nothing opens.
    const std::vector<int> rows = ScoutingState::of(context).compared.rowsIn(context.table());
    if (rows.size() < 2)
        return nullptr;
    auto *dialog = new dialogs::ComparisonDialog(context.table(), rows, &context.window());
    dialog->setObjectName(QStringLiteral("ComparisonDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

dialogs::FreeFilterDialog *openFreeFilter(FeatureContext &context)
{
    auto *dialog = new dialogs::FreeFilterDialog(context.table(), context.panelExpression(),
                                                  context.freeFilter(), &context.window());
    dialog->setObjectName(QStringLiteral("FreeFilterDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // On acceptance, an expression that is blank or only spaces clears the free filter; anything
    // else is applied. A failure in either is reported on the window.
    QObject::connect(dialog, &QDialog::accepted, &context, [&context, dialog] {
        const QString expression = dialog->expression();
        runReportingErrors(&context.window(), [&] {
            if (expression.trimmed().isEmpty())
                context.clearFreeFilter();
            else
                context.setFreeFilter(expression);
        });
    });
    dialog->show();
    return dialog;
}

bool addToComparison(FeatureContext &context, int record)
{
    if (record < 0 || record >= context.table().recordCount())
        return false;
    // The record is mapped to its table row so the row variant does the work.
    return addRowToComparison(context, context.table().rowAt(record));
}

bool addRowToComparison(FeatureContext &context, int row)
{
    // Checked against rowCount rather than recordCount, so rows that the grid does not list can be
    // added.
    if (row < 0 || row >= context.table().rowCount())
        return false;
    ScoutingState &state = ScoutingState::of(context);
    const int uid = context.table().intValue(row, field::UID);
    // When the list refuses the UID, names is left as it was.
    if (!state.compared.add(uid))
        return false;
    // The name is kept for the notices and fallbacks used after the player leaves the table.
    state.names[uid] = context.table().valueText(row, field::Name);
    return true;
}

int addRecordsToComparison(FeatureContext &context, const std::vector<int> &records)
{
    int added = 0;
    // Counts successes only. Three records, one of them already listed, with room left, give 2.
    for (int record : records)
        added += addToComparison(context, record) ? 1 : 0;
    return added;
}

QString cannotAddReason(FeatureContext &context, const std::vector<int> &records)
{
    std::vector<int> rows;
    // Records out of range are dropped from rows, but asked still counts every record requested.
    for (int record : records)
        if (record >= 0 && record < context.table().recordCount())
            rows.push_back(context.table().rowAt(record));
    return cannotAddRowsReason(context, rows, records.size());
}

QString cannotAddRowsReason(FeatureContext &context, const std::vector<int> &rows, size_t asked)
{
    // Nothing was asked for, so this message comes before any list check.
    if (asked == 0)
        return QStringLiteral("没有选中的球员");
    const ComparisonList &list = ScoutingState::of(context).compared;
    bool anyNew = false;
    // A row is new when its UID is not in the list yet.
    for (int row : rows) {
        const int uid = context.table().intValue(row, field::UID);
        if (std::find(list.uids().begin(), list.uids().end(), uid) == list.uids().end())
            anyNew = true;
    }
    // Only when every row is already listed; the plural message is used when more than one was
    // asked for.
    if (!anyNew)
        return asked > 1 ? QStringLiteral("选中的球员都已在对比中") : QStringLiteral("已在对比中");
    // Fullness is checked only when something new would be added.
    if (list.full())
        return QStringLiteral("对比最多 %1 名球员：先在“对比列表”中移除一名").arg(kMaxCompared);
    // An empty reason means "加入对比" can add.
    return {};
}

QString followLoadedSave(FeatureContext &context)
{
    ScoutingState &state = ScoutingState::of(context);
    // keepIn keeps the UIDs the new table holds and returns those it dropped.
    const std::vector<int> dropped = state.compared.keepIn(context.table());
    if (dropped.empty())
        return {};
    QStringList names;
    for (int uid : dropped) {
        const auto found = state.names.find(uid);
        // Uses the remembered name, or "UID n" when none was kept. Each dropped name is forgotten.
        names << (found != state.names.end() ? found->second : QStringLiteral("UID %1").arg(uid));
        state.names.erase(uid);
    }
    return QStringLiteral("对比列表: 新存档中没有 %1，已移出").arg(names.join(QStringLiteral("、")));
}

QString copyRowText(FeatureContext &context, int record)
{
    return copyRowsText(context, {record});
}

// The columns follow the header's visual order with hidden sections skipped, so the text matches
// the grid's layout. Titles are the fields' names.
QString copyRowsText(FeatureContext &context, const std::vector<int> &records)
{
    PlayerTable &table = context.table();
    const QAbstractItemModel *model = context.grid().model();
    QHeaderView *header = context.grid().horizontalHeader();
    std::vector<int> columns;
    QStringList title;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        columns.push_back(column);
        title << table.field(column).name;
    }
    QString text;
    for (int record : records) {
        // Invalid records are skipped silently.
        if (record < 0 || record >= table.recordCount())
            continue;
        QStringList values;
        for (int column : columns)
            values << model->index(record, column).data(Qt::DisplayRole).toString();
        text += values.join(u'\t') + u'\n';
    }
    // When no record was valid, the result is empty with no title line, and the callers leave the
    // clipboard alone.
    if (text.isEmpty())
        return {};
    return title.join(u'\t') + u'\n' + text;
}

void fitColumns(FeatureContext &context)
{
    QTableView &grid = context.grid();
    // Only visible columns are resized.
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        if (!grid.isColumnHidden(column))
            grid.resizeColumnToContents(column);
}

void ScoutingFeature::install(FeatureContext &context)
{
    // Creates the shared state at install, before any menu or other feature asks for it.
    ScoutingState::of(context);
    context.grid().installEventFilter(new GridKeys(context));

    // Ctrl+F works anywhere in the window.
    auto *find = new QShortcut(QKeySequence::Find, &context.window());
    find->setContext(Qt::WindowShortcut);
    QObject::connect(find, &QShortcut::activated, &context, [&context] { openFreeFilter(context); });
    // Ctrl+C copies only while the grid has focus, and uses the records acted on. Empty text
    // leaves the clipboard unchanged.
    auto *copy = new QShortcut(QKeySequence::Copy, &context.grid());
    copy->setContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QShortcut::activated, &context, [&context] {
        const QString text = copyRowsText(context, context.actedRecords());
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
    });

    // The comparison follows the loaded save.
    QObject::connect(&context, &FeatureContext::saveLoaded, &context, [&context] {
        // The comparison list is reconciled with every newly loaded save, and a notice appears
        // only when players were dropped.
        const QString notice = followLoadedSave(context);
        if (!notice.isEmpty())
            context.showNotice(notice);
    });
}

void ScoutingFeature::addMenuActions(FeatureContext &context, QMenu &menu)
{
    const int record = context.currentRecord();
    // onRow is false when no record is current or it is out of range; the actions that need a row
    // are then greyed.
    const bool onRow = record >= 0 && record < context.table().recordCount();
    ScoutingState &state = ScoutingState::of(context);

    // On the selection when several rows are chosen, else on the row under the menu.
    std::vector<int> acted = context.selectedRecords();
    // A note heads the menu when a selection exists, saying which rows copying and adding will
    // use.
    if (!acted.empty()) {
        QAction *selection = menu.addAction(QStringLiteral("已选中 %1 行: 复制、加入对比和导出只用这些行").arg(acted.size()));
        selection->setObjectName(QStringLiteral("selectionNote"));
        selection->setEnabled(false);
        menu.addSeparator();
    }
    // Without a selection, the row under the menu is acted on. Without either, acted stays empty.
    if (acted.empty() && onRow)
        acted = {record};
    QAction *profile = menu.addAction(QStringLiteral("球员详情"), &context, [&context, record] { openProfile(context, record); });
    profile->setShortcut(QKeySequence(Qt::Key_Return));
    profile->setEnabled(onRow);

    QAction *add = menu.addAction(QStringLiteral("加入对比"), &context,
                                  [&context, acted] { addRecordsToComparison(context, acted); });
    add->setObjectName(QStringLiteral("addToComparisonAction"));
    // The reason is worked out once, when the menu is built. An empty reason enables the action.
    const QString reason = cannotAddReason(context, acted);
    add->setEnabled(reason.isEmpty());
    add->setToolTip(reason.isEmpty() ? QStringLiteral("加入对比") : reason);
    add->setStatusTip(reason);
    menu.setToolTipsVisible(true);
    // The reason also appears as a greyed item, but only on a row.
    if (!reason.isEmpty() && onRow) {
        // The reason under the greyed action, where it is seen without hovering.
        QAction *why = menu.addAction(QStringLiteral("    %1").arg(reason));
        why->setObjectName(QStringLiteral("addToComparisonReason"));
        why->setEnabled(false);
    }
    const std::vector<int> rows = state.compared.rowsIn(context.table());
    QAction *compare = menu.addAction(QStringLiteral("对比… (%1)").arg(rows.size()), &context,
                                      [&context] { openComparison(context); });
    // A comparison needs at least two of the listed players to be in the current table.
    compare->setEnabled(rows.size() >= 2);
    if (!state.compared.uids().empty()) {
        QMenu *list = menu.addMenu(QStringLiteral("对比列表"));
        // Each listed UID gets a remove item. The label uses the name from the current table when
        // the player is there, and "UID n" otherwise.
        for (int uid : state.compared.uids()) {
            QString name = QStringLiteral("UID %1").arg(uid);
            for (int row : rows)
                if (context.table().intValue(row, field::UID) == uid)
                    name = context.table().valueText(row, field::Name);
            list->addAction(QStringLiteral("移除 %1").arg(name), &context, [&state, uid] {
                // Removal also forgets the remembered name, keeping names in step with the list.
                state.compared.remove(uid);
                state.names.erase(uid);
            });
        }
        list->addSeparator();
        list->addAction(QStringLiteral("清空"), &context, [&state] {
            state.compared.clear();
            state.names.clear();
        });
    }
    menu.addSeparator();
    QAction *free = menu.addAction(QStringLiteral("高级筛选…"), &context, [&context] { openFreeFilter(context); });
    free->setShortcut(QKeySequence::Find);
    // The clear item appears only while a free filter is set, and errors from clearing are
    // reported on the window.
    if (!context.freeFilter().isEmpty())
        menu.addAction(QStringLiteral("清除高级筛选"), &context, [&context] {
            runReportingErrors(&context.window(), [&] { context.clearFreeFilter(); });
        });
    // The copied text is built when the item is chosen, from the records captured when the menu
    // was made.
    QAction *copy = menu.addAction(QStringLiteral("复制行"), &context, [&context, acted] {
        QApplication::clipboard()->setText(copyRowsText(context, acted));
    });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(onRow);
    menu.addAction(QStringLiteral("自动列宽"), &context, [&context] { fitColumns(context); });
    menu.addSeparator();
}

} // namespace kestrel::scouting
