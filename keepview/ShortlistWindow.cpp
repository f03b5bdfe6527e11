// The shortlist window: the listed players against the loaded save.
#include "ShortlistWindow.h"

#include "KeepFeature.h"
#include "exportview/ExportFileName.h"
#include "playertable/DateText.h"
#include "exportview/WriteReporting.h"
#include "scoutingview/ProfileDialog.h"
#include "scoutingview/ScoutingActions.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace kestrel::keepview {

namespace {

// Foregrounds for a rise, a fall, and every cell of a player missing from the loaded save.
const QColor kRise(0, 128, 0), kFall(192, 0, 0), kAbsent(150, 150, 150);

// Cells can be selected but not edited; numbers are aligned right.
QTableWidgetItem *cell(const QString &text, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem *numberCell(int value)
{
    auto *item = cell(QString::number(value), true);
    // Int data makes a numeric sort put 9 before 10, where the text alone would not.
    item->setData(Qt::EditRole, value);   // sorts as a number
    return item;
}

QTableWidgetItem *changeCell(int change)
{
    auto *item = numberCell(change);
    // Positive changes get a "+" sign; a zero change keeps the default colour.
    item->setText(change > 0 ? QStringLiteral("+%1").arg(change) : QString::number(change));
    if (change != 0)
        item->setForeground(change > 0 ? kRise : kFall);
    return item;
}

} // namespace

ShortlistWindow::ShortlistWindow(KeepFeature &feature, FeatureContext &context, QWidget *parent)
    : QDialog(parent), m_feature(feature), m_context(context)
{
    setWindowTitle(QStringLiteral("关注名单"));
    // Qt::Window gives the dialog a window of its own.
    setWindowFlag(Qt::Window);
    auto *layout = new QVBoxLayout(this);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("summary"));
    layout->addWidget(summary);

    // The header labels must follow the order of the column enumerators up to ColumnCount.
    m_list = new QTableWidget(0, ColumnCount, this);
    m_list->setObjectName(QStringLiteral("shortlist"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Club"), QStringLiteral("CA"),
                                       QStringLiteral("PA"), QStringLiteral("dCA"), QStringLiteral("dPA"),
                                       QStringLiteral("加入时俱乐部"), QStringLiteral("加入时CA"),
                                       QStringLiteral("加入时PA"), QStringLiteral("加入日期"), QStringLiteral("UID")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(22);
    m_list->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);
    // The clicked row is taken as an index into m_rows, which holds because fill() puts m_rows[r]
    // at table row r.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row) { openProfile(row); });

    auto *buttons = new QHBoxLayout;
    auto button = [&](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Off, so Enter in the window does not press a button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    profileButton = button(QStringLiteral("球员详情"), "profileButton");
    compareButton = button(QStringLiteral("加入对比"), "compareButton");
    removeButton = button(QStringLiteral("移出名单"), "removeButton");
    buttons->addStretch(1);
    exportButton = button(QStringLiteral("导出…"), "exportButton");
    importButton = button(QStringLiteral("导入名单…"), "importButton");
    exportListButton = button(QStringLiteral("导出名单…"), "exportListButton");
    layout->addLayout(buttons);

    connect(profileButton, &QPushButton::clicked, this, [this] {
        const std::vector<int> rows = selectedRows();
        // selectedRows() is sorted, so the profile opens at the topmost selected row.
        if (!rows.empty())
            openProfile(rows.front());
    });
    connect(compareButton, &QPushButton::clicked, this, [this] { addSelectedToComparison(); });
    connect(removeButton, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = dialogs::askExportFileName(this, QStringLiteral("导出关注名单"), QStringLiteral("shortlist.csv"),
                                                        QStringLiteral("CSV (*.csv);;Excel 工作簿 (*.xlsx)"));
        if (!path.isEmpty() && exportTo(path))
            summary->setText(QStringLiteral("已导出 %1 名球员到 %2").arg(m_rows.size()).arg(path));
    });
    connect(exportListButton, &QPushButton::clicked, this, [this] {
        const QString path = dialogs::askExportFileName(this, QStringLiteral("导出名单"), QStringLiteral("shortlist.json"),
                                                        QStringLiteral("关注名单 (*.json)"));
        if (!path.isEmpty() && exportListTo(path))
            summary->setText(QStringLiteral("名单已导出到 %1").arg(path));
    });
    connect(importButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入名单"), m_context.browseDirectory(),
                                                          QStringLiteral("关注名单 (*.json);;全部 (*)"));
        if (path.isEmpty())
            return;
        // A failed import was reported already and leaves the summary as it was.
        if (const std::optional<int> added = m_feature.importShortlist(m_context, path))
            summary->setText(QStringLiteral("从 %1 导入 %2 名球员").arg(QFileInfo(path).fileName()).arg(*added));
    });
    // Remove works for any selected row; profile and compare need at least one selected player
    // found in the loaded save.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        bool anyFound = false;
        for (int row : selectedRows())
            anyFound = anyFound || m_rows[size_t(row)].found();
        const bool any = !selectedRows().empty();
        removeButton->setEnabled(any);
        profileButton->setEnabled(anyFound);
        compareButton->setEnabled(anyFound);
    });
    resize(860, 420);
}

void ShortlistWindow::refresh()
{
    // m_foundRecord maps each list row to its record in m_found, with -1 for a player the save
    // lacks. For rows [found, absent, found] it is [0,-1,1].
    m_rows = keep::compareShortlist(m_feature.shortlist(m_context), m_context.table());
    // The found players' rows, in list order, for the profile to step through.
    m_found = std::make_unique<PlayerTable>(m_context.table().fields());
    m_found->create();
    m_foundRecord.assign(m_rows.size(), -1);
    {
        // The builder lives only in this block, so it is gone before fill() runs.
        PlayerTable::RowBuilder builder(*m_found);
        int record = 0;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (!m_rows[i].found())
                continue;
            // Every field of the found row is copied, so m_found has the loaded table's fields.
            builder.copyFields(m_context.table(), m_rows[i].row, m_context.table().fieldCount());
            builder.commit();
            m_foundRecord[i] = record++;
        }
    }
    fill();
}

void ShortlistWindow::fill()
{
    // Sorting is off while the rows are filled, so setItem cannot move rows during the fill.
    m_list->setSortingEnabled(false);
    m_list->clearContents();
    m_list->setRowCount(int(m_rows.size()));
    int found = 0;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const keep::ShortlistRow &row = m_rows[size_t(r)];
        std::array<QTableWidgetItem *, ColumnCount> items{};
        items[Name] = cell(row.kept.name);
        items[Club0] = cell(row.kept.club);
        items[CA0] = numberCell(row.kept.ca);
        items[PA0] = numberCell(row.kept.pa);
        items[Marked] = cell(row.kept.markedOn.isValid() ? shortDateText(row.kept.markedOn) : QString());
        // The int data only serves sorting; the text is set from the full 64-bit UID so the shown
        // value is not cut.
        items[UID] = numberCell(int(row.kept.uid));
        items[UID]->setText(QString::number(row.kept.uid));
        if (row.found()) {
            ++found;
            items[Club] = cell(row.club);
            items[CA] = numberCell(row.ca);
            items[PA] = numberCell(row.pa);
            items[CAChange] = changeCell(row.caChange());
            items[PAChange] = changeCell(row.paChange());
            // A club change since marking is shown in bold, with the club at marking in the
            // tooltip.
            if (row.clubChanged()) {
                QFont bold = items[Club]->font();
                bold.setBold(true);
                items[Club]->setFont(bold);
                items[Club]->setToolTip(QStringLiteral("加入时: %1").arg(row.kept.club));
            }
        } else {
            items[Club] = cell(QString());
            items[CA] = cell(QString());
            items[PA] = cell(QString());
            items[CAChange] = cell(QString());
            items[PAChange] = cell(QString());
        }
        for (int c = 0; c < ColumnCount; ++c) {
            // Every cell of an absent player is greyed and carries the same tooltip.
            if (!row.found()) {
                items[size_t(c)]->setForeground(kAbsent);
                items[size_t(c)]->setToolTip(QStringLiteral("当前存档中没有这名球员"));
            }
            m_list->setItem(r, c, items[size_t(c)]);
        }
    }
    m_list->resizeColumnsToContents();
    const QString save = QFileInfo(m_context.shownSave().path).fileName();
    // An empty list gets a hint; otherwise the summary counts all and found, with a fallback
    // wording when the save has no file name.
    summary->setText(m_rows.empty() ? QStringLiteral("关注名单是空的: 在球员表格中右键“加入关注名单”或按 Ctrl+D")
                                    : QStringLiteral("%1 名球员，%2 中找到 %3 名")
                                          .arg(m_rows.size())
                                          .arg(save.isEmpty() ? QStringLiteral("当前存档") : save)
                                          .arg(found));
    // Emitted by hand so the button states are worked out for the new rows even when the selection
    // itself did not change.
    emit m_list->selectionModel()->selectionChanged({}, {});
}

std::vector<int> ShortlistWindow::selectedRows() const
{
    std::vector<int> rows;
    // Selected rows past m_rows are dropped; the current row is used only when it is itself
    // selected.
    for (const QModelIndex &index : m_list->selectionModel()->selectedRows())
        if (index.row() < int(m_rows.size()))
            rows.push_back(index.row());
    if (rows.empty() && m_list->currentRow() >= 0 && m_list->currentRow() < int(m_rows.size())
        && m_list->selectionModel()->isRowSelected(m_list->currentRow()))
        rows.push_back(m_list->currentRow());
    // Sorted ascending, whatever order the selection model gives.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ShortlistWindow::removeSelected()
{
    std::vector<qint64> uids;
    for (int row : selectedRows())
        uids.push_back(m_rows[size_t(row)].kept.uid);
    // removeFromShortlist writes the file and refreshes this window, which rebuilds m_rows.
    return m_feature.removeFromShortlist(m_context, uids);
}

QWidget *ShortlistWindow::openProfile(int listRow)
{
    // An absent player, or a row out of range, has no record in m_found, so no dialog opens.
    if (listRow < 0 || listRow >= int(m_foundRecord.size()) || m_foundRecord[size_t(listRow)] < 0)
        return nullptr;
    auto *dialog = new dialogs::ProfileDialog(*m_found, this);
    dialog->setObjectName(QStringLiteral("ProfileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: the list cannot change under the dialog while it steps through it.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setSaveName(QFileInfo(m_context.shownSave().path).fileName());
    dialog->resize(820, 640);
    // The dialog steps through m_found, which holds only the found players in list order.
    dialog->showRecord(m_foundRecord[size_t(listRow)]);
    dialog->show();
    return dialog;
}

int ShortlistWindow::addSelectedToComparison()
{
    int added = 0;
    for (int row : selectedRows())
        if (m_rows[size_t(row)].found())
            added += scouting::addRowToComparison(m_context, m_rows[size_t(row)].row) ? 1 : 0;
    return added;
}

bool ShortlistWindow::exportTo(const QString &path)
{
    const std::unique_ptr<PlayerTable> table = keep::shortlistTable(m_rows);
    ExportOptions options;
    // Every field of the export table is shown.
    options.shown.assign(size_t(table->fieldCount()), true);
    // As the grid's exports: a CSV for Excel (byte-order mark, dates yyyy-MM-dd).
    const TableFormat format = tableFormatOfPath(path).value_or(TableFormat::Csv);
    options.bom = format == TableFormat::Csv;
    options.isoDates = true;
    return dialogs::writeTableReporting(this, format, *table, options, path);
}

bool ShortlistWindow::exportListTo(const QString &path)
{
    // Writes the kept shortlist itself, not the rows compared against the save.
    return dialogs::writeReporting(this, path, keep::shortlistBytes(m_feature.shortlist(m_context)));
}

} // namespace kestrel::keepview
