// Scouting in the window: the player profile (Enter or the context menu on a grid row), the
// comparison list and dialog, the free filter (Ctrl+F), copying a row (Ctrl+C), fitting the
// columns, and the small aids of the window (sort arrow, tooltips, Enter in the filter edits).
#include "ScoutingActions.h"

#include "ErrorBox.h"
#include "GridMenu.h"
#include "Notice.h"
#include "Selection.h"
#include "TestAndroidunt.h"
#include "scoutingview/ComparisonDialog.h"
#include "scoutingview/FreeFilterDialog.h"
#include "scoutingview/ProfileDialog.h"
#include "playertable/PanelFilter.h"
#include "scouting/Profile.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>

namespace kestrel::scouting {

namespace {

// Enter on the grid opens the profile of the selected row (double-click stays the widening).
class GridKeys : public QObject
{
public:
    GridKeys(TForm1 &form) : QObject(&form), m_form(form) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                openProfile(m_form);
                return true;
            }
        }
        return false;
    }

private:
    TForm1 &m_form;
};

void updateSortArrow(TForm1 &form)
{
    QHeaderView *header = form.Grid1->horizontalHeader();
    const QString sort = form.FDMemTable1.sortText();
    const int colon = int(sort.lastIndexOf(u':'));
    const int field = colon > 0 ? form.FDMemTable1.fieldIndex(sort.left(colon)) : -1;
    if (field < 0) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    header->setSortIndicator(field, sort.endsWith(QStringLiteral(":A")) ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int currentRecord(TForm1 &form)
{
    const QModelIndex index = form.Grid1->currentIndex();
    if (index.isValid())
        return index.row();
    return form.FDMemTable1.recNo() - 1;
}

} // namespace

ScoutingState &ScoutingState::of(TForm1 &form)
{
    // Found by name: the state has no meta-object of its own for findChild to tell it apart.
    static const QString name = QStringLiteral("ScoutingState");
    for (QObject *child : form.children())
        if (child->objectName() == name)
            if (auto *state = dynamic_cast<ScoutingState *>(child))
                return *state;
    auto *state = new ScoutingState(&form);
    state->setObjectName(name);
    return *state;
}

dialogs::ProfileDialog *openProfile(TForm1 &form, int record)
{
    if (record < 0)
        record = currentRecord(form);
    if (record < 0 || record >= form.FDMemTable1.recordCount())
        return nullptr;
    auto *dialog = new dialogs::ProfileDialog(form.FDMemTable1, &form);
    dialog->setObjectName(QStringLiteral("ProfileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: the table cannot change under the dialog while it steps through it.
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &dialogs::ProfileDialog::recordShown, &form, [&form](int shown) {
        form.FDMemTable1.setRecNo(shown + 1);
        form.selectCurrentRecord();
        form.Grid1->scrollTo(form.Grid1->currentIndex());
    });
    dialog->setSaveName(QFileInfo(form.loadedSavePath()).fileName());
    dialog->resize(820, 640);
    dialog->showRecord(record);
    dialog->show();
    return dialog;
}

dialogs::ComparisonDialog *openComparison(TForm1 &form)
{
    const std::vector<int> rows = ScoutingState::of(form).compared.rowsIn(form.FDMemTable1);
    if (rows.size() < 2)
        return nullptr;
    auto *dialog = new dialogs::ComparisonDialog(form.FDMemTable1, rows, &form);
    dialog->setObjectName(QStringLiteral("ComparisonDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

dialogs::FreeFilterDialog *openFreeFilter(TForm1 &form)
{
    auto *dialog = new dialogs::FreeFilterDialog(form.FDMemTable1, panelExpression(form.panelSettings()),
                                                  form.freeFilter(), &form);
    dialog->setObjectName(QStringLiteral("FreeFilterDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::accepted, &form, [&form, dialog] {
        const QString expression = dialog->expression();
        runReportingErrors(&form, [&] {
            if (expression.trimmed().isEmpty())
                form.clearFreeFilter();
            else
                form.setFreeFilter(expression);
        });
    });
    dialog->show();
    return dialog;
}

bool addToComparison(TForm1 &form, int record)
{
    if (record < 0 || record >= form.FDMemTable1.recordCount())
        return false;
    return addRowToComparison(form, form.FDMemTable1.rowAt(record));
}

bool addRowToComparison(TForm1 &form, int row)
{
    if (row < 0 || row >= form.FDMemTable1.rowCount())
        return false;
    ScoutingState &state = ScoutingState::of(form);
    const int uid = form.FDMemTable1.intValue(row, field::UID);
    if (!state.compared.add(uid))
        return false;
    state.names[uid] = form.FDMemTable1.valueText(row, field::Name);
    return true;
}

int addRecordsToComparison(TForm1 &form, const std::vector<int> &records)
{
    int added = 0;
    for (int record : records)
        added += addToComparison(form, record) ? 1 : 0;
    return added;
}

QString cannotAddReason(TForm1 &form, const std::vector<int> &records)
{
    std::vector<int> rows;
    for (int record : records)
        if (record >= 0 && record < form.FDMemTable1.recordCount())
            rows.push_back(form.FDMemTable1.rowAt(record));
    return cannotAddRowsReason(form, rows, records.size());
}

QString cannotAddRowsReason(TForm1 &form, const std::vector<int> &rows, size_t asked)
{
    if (asked == 0)
        return QStringLiteral("没有选中的球员");
    const ComparisonList &list = ScoutingState::of(form).compared;
    bool anyNew = false;
    for (int row : rows) {
        const int uid = form.FDMemTable1.intValue(row, field::UID);
        if (std::find(list.uids().begin(), list.uids().end(), uid) == list.uids().end())
            anyNew = true;
    }
    if (!anyNew)
        return asked > 1 ? QStringLiteral("选中的球员都已在对比中") : QStringLiteral("已在对比中");
    if (list.full())
        return QStringLiteral("对比最多 %1 名球员：先在“对比列表”中移除一名").arg(kMaxCompared);
    return {};
}

QString followLoadedSave(TForm1 &form)
{
    ScoutingState &state = ScoutingState::of(form);
    const std::vector<int> dropped = state.compared.keepIn(form.FDMemTable1);
    if (dropped.empty())
        return {};
    QStringList names;
    for (int uid : dropped) {
        const auto found = state.names.find(uid);
        names << (found != state.names.end() ? found->second : QStringLiteral("UID %1").arg(uid));
        state.names.erase(uid);
    }
    return QStringLiteral("对比列表: 新存档中没有 %1，已移出").arg(names.join(QStringLiteral("、")));
}

QString copyRowText(TForm1 &form, int record)
{
    return copyRowsText(form, {record});
}

QString copyRowsText(TForm1 &form, const std::vector<int> &records)
{
    PlayerTable &table = form.FDMemTable1;
    const QAbstractItemModel *model = form.Grid1->model();
    QHeaderView *header = form.Grid1->horizontalHeader();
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
        if (record < 0 || record >= table.recordCount())
            continue;
        QStringList values;
        for (int column : columns)
            values << model->index(record, column).data(Qt::DisplayRole).toString();
        text += values.join(u'\t') + u'\n';
    }
    if (text.isEmpty())
        return {};
    return title.join(u'\t') + u'\n' + text;
}

void fitColumns(TForm1 &form)
{
    for (int column = 0; column < form.BindSourceDB1->columnCount(); ++column)
        if (!form.Grid1->isColumnHidden(column))
            form.Grid1->resizeColumnToContents(column);
}

} // namespace kestrel::scouting

namespace kestrel::additions {

void installScouting(TForm1 &form)
{
    using namespace kestrel::scouting;
    ScoutingState::of(form);
    form.Grid1->installEventFilter(new GridKeys(form));
    form.Grid1->setItemDelegate(new CutTextTips(form.Grid1));

    auto *find = new QShortcut(QKeySequence::Find, &form);
    find->setContext(Qt::WindowShortcut);
    QObject::connect(find, &QShortcut::activated, &form, [&form] { openFreeFilter(form); });
    auto *copy = new QShortcut(QKeySequence::Copy, form.Grid1);
    copy->setContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QShortcut::activated, &form, [&form] {
        const QString text = copyRowsText(form, additions::actedRecords(form));
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
    });

    // Enter in a filter edit applies the panel, as the apply button does.
    for (QLineEdit *edit : {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7,
                            form.Edit8, form.Edit9})
        QObject::connect(edit, &QLineEdit::returnPressed, form.Button1, &QPushButton::click);

    // The pitch markers name their positions.
    const auto markers = form.markers();
    const auto &fields = markerFields();
    for (size_t i = 0; i < markers.size(); ++i) {
        const int position = int(std::find(positionNames().begin(), positionNames().end(), fields[i]) - positionNames().begin());
        const QString title = position < 15 ? positionTitle(position)
                              : fields[i] == QStringLiteral("LFoot") ? QStringLiteral("左脚")
                                                                     : QStringLiteral("右脚");
        markers[i]->setToolTip(QStringLiteral("%1 %2").arg(fields[i], title));
    }
    form.LFootImage->setToolTip(markers[14]->toolTip());
    form.RFootImage->setToolTip(markers[15]->toolTip());

    // The sorted column shows its arrow.
    GridModel *model = form.BindSourceDB1;
    auto arrow = [&form] { updateSortArrow(form); };
    QObject::connect(model, &QAbstractItemModel::modelReset, &form, arrow);
    QObject::connect(model, &QAbstractItemModel::dataChanged, &form, arrow);
    QObject::connect(form.Grid1->horizontalHeader(), &QHeaderView::sectionClicked, &form, arrow);
    updateSortArrow(form);

    // The comparison follows the loaded save.
    QObject::connect(&form, &TForm1::saveLoaded, &form, [&form] {
        const QString notice = followLoadedSave(form);
        if (!notice.isEmpty())
            additions::showWindowNotice(form, notice);
    });
}

void addScoutingActions(TForm1 &form, QMenu &menu)
{
    using namespace kestrel::scouting;
    const int record = currentRecord(form);
    const bool onRow = record >= 0 && record < form.FDMemTable1.recordCount();
    ScoutingState &state = ScoutingState::of(form);

    // On the selection when several rows are chosen, else on the row under the menu.
    std::vector<int> acted = selectedRecords(form);
    if (!acted.empty()) {
        QAction *selection = menu.addAction(QStringLiteral("已选中 %1 行: 复制、加入对比和导出只用这些行").arg(acted.size()));
        selection->setObjectName(QStringLiteral("selectionNote"));
        selection->setEnabled(false);
        menu.addSeparator();
    }
    if (acted.empty() && onRow)
        acted = {record};
    QAction *profile = menu.addAction(QStringLiteral("球员详情"), &form, [&form, record] { openProfile(form, record); });
    profile->setShortcut(QKeySequence(Qt::Key_Return));
    profile->setEnabled(onRow);

    QAction *add = menu.addAction(QStringLiteral("加入对比"), &form,
                                  [&form, acted] { addRecordsToComparison(form, acted); });
    add->setObjectName(QStringLiteral("addToComparisonAction"));
    const QString reason = cannotAddReason(form, acted);
    add->setEnabled(reason.isEmpty());
    add->setToolTip(reason.isEmpty() ? QStringLiteral("加入对比") : reason);
    add->setStatusTip(reason);
    menu.setToolTipsVisible(true);
    if (!reason.isEmpty() && onRow) {
        // The reason under the greyed action, where it is seen without hovering.
        QAction *why = menu.addAction(QStringLiteral("    %1").arg(reason));
        why->setObjectName(QStringLiteral("addToComparisonReason"));
        why->setEnabled(false);
    }
    const std::vector<int> rows = state.compared.rowsIn(form.FDMemTable1);
    QAction *compare = menu.addAction(QStringLiteral("对比… (%1)").arg(rows.size()), &form,
                                      [&form] { openComparison(form); });
    compare->setEnabled(rows.size() >= 2);
    if (!state.compared.uids().empty()) {
        QMenu *list = menu.addMenu(QStringLiteral("对比列表"));
        for (int uid : state.compared.uids()) {
            QString name = QStringLiteral("UID %1").arg(uid);
            for (int row : rows)
                if (form.FDMemTable1.intValue(row, field::UID) == uid)
                    name = form.FDMemTable1.valueText(row, field::Name);
            list->addAction(QStringLiteral("移除 %1").arg(name), &form, [&state, uid] {
                state.compared.remove(uid);
                state.names.erase(uid);
            });
        }
        list->addSeparator();
        list->addAction(QStringLiteral("清空"), &form, [&state] {
            state.compared.clear();
            state.names.clear();
        });
    }
    menu.addSeparator();
    QAction *free = menu.addAction(QStringLiteral("高级筛选…"), &form, [&form] { openFreeFilter(form); });
    free->setShortcut(QKeySequence::Find);
    if (!form.freeFilter().isEmpty())
        menu.addAction(QStringLiteral("清除高级筛选"), &form, [&form] { runReportingErrors(&form, [&] { form.clearFreeFilter(); }); });
    QAction *copy = menu.addAction(QStringLiteral("复制行"), &form, [&form, acted] {
        QApplication::clipboard()->setText(copyRowsText(form, acted));
    });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(onRow);
    menu.addAction(QStringLiteral("自动列宽"), &form, [&form] { fitColumns(form); });
    menu.addSeparator();
}

} // namespace kestrel::additions
