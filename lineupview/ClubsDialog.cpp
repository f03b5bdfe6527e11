/*
 * Shows every club of a player table with its summary for a formation picked in the dialog.
 * setFormation computes the summaries as long work, sorts them by the eleven's points, hands their
 * names to the find bar's RowFind and calls refresh, which rebuilds the grid. Column 0 of each
 * grid row stores, under Qt::UserRole, the index of its entry in m_clubs, so header sorting and
 * find-bar hiding keep the link; exportTo and RowFind read it back. openClub goes by the club's
 * name instead and opens a LineupDialog on that club's rows.
 */
#include "ClubsDialog.h"

#include "LineupDialog.h"
#include "export/Exporters.h"
#include "exportview/ExportFileName.h"
#include "search/FindBar.h"
#include "windowkit/FieldHeaders.h"
#include "windowkit/LongWork.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <numeric>

namespace kestrel::views {

using namespace lineup;

namespace {

// A cell that sorts by its number, shown as its text ("1450.40").
class NumberItem : public QTableWidgetItem
{
public:
    // Right-aligned; the text is fixed at creation, and the number is kept only for sorting.
    NumberItem(const QString &text, double value) : QTableWidgetItem(text), m_value(value)
    {
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem &other) const override
    {
        // Against another NumberItem the numbers compare, so 9 sorts before 10; anything else
        // falls back to text comparison. An absent young PA is stored as -1, which sorts below
        // every real PA while its cell shows nothing.
        if (auto *n = dynamic_cast<const NumberItem *>(&other))
            return m_value < n->m_value;
        return QTableWidgetItem::operator<(other);
    }

private:
    double m_value;
};

} // namespace

ClubsDialog::ClubsDialog(const PlayerTable &table, QWidget *parent) : QDialog(parent), m_table(table)
{
    setWindowTitle(QStringLiteral("俱乐部一览"));
    setAccessibleName(QStringLiteral("俱乐部一览"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    formationBox = addFormationPicker(this, bar);
    resultText = new QLabel(this);
    resultText->setObjectName(QStringLiteral("resultText"));
    resultText->setAccessibleName(QStringLiteral("结果"));
    bar->addWidget(resultText, 1);
    lineupButton = new QPushButton(QStringLiteral("最佳阵容…"), this);
    exportButton = new QPushButton(QStringLiteral("导出…"), this);
    for (QPushButton *b : {lineupButton, exportButton}) {
        b->setAccessibleName(b->text());
        bar->addWidget(b);
    }
    layout->addLayout(bar);
    findBar = new FindBar(this);   // hidden until Ctrl+K: takes no room
    findBar->edit()->setAccessibleName(QStringLiteral("查找俱乐部"));
    findBar->edit()->setPlaceholderText(QStringLiteral("输入俱乐部名、拼音或首字母"));
    layout->addWidget(findBar);

    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("clubsGrid"));
    grid->setAccessibleName(QStringLiteral("俱乐部列表"));
    QStringList headers;   // the columns are the clubs table's fields, in its order
    for (const FieldDef &f : clubFields())
        headers << f.name;
    setFieldHeaders(*grid, headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(grid, 1);
    // RowFind maps a grid row to its m_clubs entry through the stored index, or to -1 for a row
    // without an item.
    m_find = new RowFind(*findBar, *grid, [this](int row) {
        const QTableWidgetItem *item = grid->item(row, 0);
        return item ? item->data(Qt::UserRole).toInt() : -1;
    }, this);
    findBar->setFocusTarget(grid);
    findBar->openOnKeys(*this);
    // Bound to the result line: the grid, going last, resets its rows after the line has gone.
    connect(m_find, &RowFind::rowsChanged, resultText, [this] { showResult(); });

    // Picking a formation recomputes everything through setFormation.
    connect(formationBox, &QComboBox::currentIndexChanged, this, &ClubsDialog::setFormation);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openClub(row); });
    // Uses the current row; with none, clubAt gives an empty name and nothing opens.
    connect(lineupButton, &QPushButton::clicked, this, [this] { openClub(grid->currentRow()); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = dialogs::askExportFileName(this, QStringLiteral("导出俱乐部一览"),
                                                        QStringLiteral("俱乐部一览.csv"), tableFileFilter());
        if (path.isEmpty())
            return;
        // end starts as Cancelled, so the message appears only when the export ran to Done.
        WorkEnd end = WorkEnd::Cancelled;
        if (runExport(this, [&] { end = exportTo(path); }) && end == WorkEnd::Done)
            resultText->setText(QStringLiteral("已导出 %1 家俱乐部到 %2").arg(m_find->shownRows()).arg(path));
    });
    // The first computation runs before the dialog is shown, so its progress goes over the parent
    // window.
    setFormation(0);
    resize(900, 640);
}

void ClubsDialog::setFormation(int index)
{
    // An out-of-range index, such as -1, is ignored.
    if (index < 0 || index >= int(formations().size()))
        return;
    // Keeps the picker in step when the call comes from code rather than from the box.
    if (formationBox->currentIndex() != index)
        formationBox->setCurrentIndex(index);
    std::vector<int> all(size_t(m_table.rowCount()));
    std::iota(all.begin(), all.end(), 0);
    // As long work: over the window while this dialog is not shown yet, else over the dialog.
    // 取消 keeps the clubs (and the formation) shown before.
    std::vector<ClubSummary> clubs;
    QWidget &busy = isVisible() || !parentWidget() ? static_cast<QWidget &>(*this) : *parentWidget();
    if (runLongWork(busy, QStringLiteral("俱乐部一览"), [&](WorkSteps &steps) {
            clubs = clubSummaries(m_table, all, formations()[size_t(index)], &steps);
        }) == WorkEnd::Cancelled) {
        // Restores the formation of the last finished computation, with signals blocked so the box
        // change does not start another computation; m_formation is set only after a finished run.
        if (m_formation >= 0) {
            const QSignalBlocker block(formationBox);
            formationBox->setCurrentIndex(m_formation);
        }
        showCancelled(*grid, QStringLiteral("没有计算俱乐部一览"));
        return;
    }
    m_formation = index;
    m_clubs = std::move(clubs);
    // Sorted by the eleven's points, best first, so m_clubs and the find names share one order,
    // which is the index stored in each row.
    sortClubs(m_clubs, {{cfield::Eleven, true}});
    QStringList names;
    for (const ClubSummary &c : m_clubs)
        names << c.club;
    m_find->setNames(names);
    refresh();
}

void ClubsDialog::refresh()
{
    // Sorting stays off while filling; otherwise each setItem could move rows under the loop's
    // indices.
    grid->setSortingEnabled(false);
    grid->setRowCount(int(m_clubs.size()));
    for (int i = 0; i < int(m_clubs.size()); ++i) {
        const ClubSummary &c = m_clubs[size_t(i)];
        auto *club = new QTableWidgetItem(c.club);
        club->setData(Qt::UserRole, i);   // the entry behind the row, whatever the sort
        grid->setItem(i, 0, club);
        grid->setItem(i, 1, new NumberItem(QString::number(c.players), c.players));
        grid->setItem(i, 2, new NumberItem(QString::number(c.meanAge, 'f', 1), c.meanAge));
        grid->setItem(i, 3, new NumberItem(QString::number(c.meanCA, 'f', 1), c.meanCA));
        // Sorts by raw points, which order the same way as the score shown.
        grid->setItem(i, 4, new NumberItem(scoreText(pointsToScore(c.elevenPoints)), double(c.elevenPoints)));
        grid->setItem(i, 5, new QTableWidgetItem(c.youngName));
        grid->setItem(i, 6, new NumberItem(c.youngPA >= 0 ? QString::number(c.youngPA) : QString(), c.youngPA));
    }
    grid->setSortingEnabled(true);
    // The grid opens sorted by Eleven, best first, whatever header was chosen before.
    grid->sortByColumn(4, Qt::DescendingOrder);
    grid->resizeColumnsToContents();
    // Reapplies the current find text to the rebuilt rows.
    m_find->apply();
}

void ClubsDialog::showResult()
{
    // With the find bar open on some text, the count reads shown / total, such as "12 / 240".
    const QString shown = findBar->isOpen() && !findBar->text().isEmpty()
                              ? QStringLiteral("%1 / %2").arg(m_find->shownRows()).arg(m_clubs.size())
                              : QString::number(m_clubs.size());
    resultText->setText(QStringLiteral("%1 家俱乐部，阵型 %2").arg(shown, formationBox->currentText()));
}

QString ClubsDialog::clubAt(int row) const
{
    const QTableWidgetItem *item = grid->item(row, 0);
    // Empty for a row without an item, such as row -1 when nothing is current.
    return item ? item->text() : QString();
}

LineupDialog *ClubsDialog::openClub(int row)
{
    const QString club = clubAt(row);
    if (club.isEmpty())
        return nullptr;
    // The club name comes from the grid and is a value of the table, so rowsNamed's exact pass
    // finds it.
    auto *dialog = new LineupDialog(m_table, rowsNamed(m_table, field::Club, club),
                                    QStringLiteral("%1 最佳阵容").arg(club), this);
    dialog->setObjectName(QStringLiteral("LineupDialog"));
    // The dialog deletes itself when closed and, while open, blocks only this window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Opens with the formation picked here.
    dialog->setFormation(formationBox->currentIndex());
    dialog->show();
    return dialog;
}

WorkEnd ClubsDialog::exportTo(const QString &path)
{
    // The grid's order: the user may have sorted by any header.
    std::vector<ClubSummary> shown;
    // Walks the grid in its visual order, skipping rows the find bar hid, and maps each row back
    // to its summary through the stored index.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row))   // the clubs the find bar shows
            shown.push_back(m_clubs[size_t(grid->item(row, 0)->data(Qt::UserRole).toInt())]);
    const std::unique_ptr<PlayerTable> table = clubTable(m_table, shown);
    // Exports all seven club fields, in their own order.
    std::vector<int> order(clubFields().size());
    std::iota(order.begin(), order.end(), 0);
    return exportTable(*this, *grid, *table, path, order);
}

} // namespace kestrel::views
