/*
 * A dialog that lists the players most like one target row of a table and lets the user change the
 * basis and candidate filter, open a profile, ask for a comparison or export the list. runQuery
 * does the work as long work, keeps the Spread between queries while the basis stays the same,
 * stores the matches and rebuilds m_results from them, and fillGrid copies m_results into the
 * grid. Grid row r, match r and result record r are the same player, which is how the buttons, the
 * profile dialog and the export find their rows.
 */
#include "SimilarDialog.h"

#include "scoutingview/ProfileDialog.h"
#include "export/Exporters.h"
#include "exportview/ExportFileName.h"
#include "windowkit/FieldHeaders.h"
#include "windowkit/LongWork.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrel::views {

using namespace similar;

namespace {

// The columns of the list and of its export.
const std::vector<int> &listFields()
{
    // Grid and export columns alike; player field numbers are valid in the result table because
    // resultFields() begins with the player fields.
    static const std::vector<int> fields{field::Name, field::Age, field::Club, field::Position, field::CA, field::PA,
                                         sfield::Similarity, sfield::Distance, sfield::Above, sfield::Below};
    return fields;
}

// Stores the value as a number rather than text, shown right aligned.
QTableWidgetItem *numberItem(int value)
{
    auto *item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

// The result table is made empty up front so the headers, export and profile code have a table to
// read even when the first query fails or is cancelled.
SimilarDialog::SimilarDialog(const PlayerTable &table, int targetRow, QWidget *parent)
    : QDialog(parent), m_table(table), m_target(targetRow), m_results(std::make_unique<PlayerTable>(resultFields()))
{
    m_results->create();
    const QString name = table.textValue(targetRow, field::Name);
    setWindowTitle(QStringLiteral("相似球员 - %1").arg(name));
    setAccessibleName(QStringLiteral("相似球员"));
    auto *layout = new QVBoxLayout(this);

    auto *heading = new QLabel(QStringLiteral("与 %1（%2 岁，%3，%4，CA %5）最相似的 %6 名球员")
                                   .arg(name)
                                   .arg(table.intValue(targetRow, field::Age))
                                   .arg(table.textValue(targetRow, field::Club), table.textValue(targetRow, field::Position))
                                   .arg(table.intValue(targetRow, field::CA))
                                   .arg(kShown),
                               this);
    heading->setObjectName(QStringLiteral("headingText"));
    heading->setAccessibleName(QStringLiteral("目标球员"));
    layout->addWidget(heading);

    auto *bar = new QHBoxLayout;
    auto *basisLabel = new QLabel(QStringLiteral("比较:"), this);
    bar->addWidget(basisLabel);
    basisBox = new QComboBox(this);
    basisBox->setObjectName(QStringLiteral("basisBox"));
    basisBox->setAccessibleName(QStringLiteral("比较依据"));
    basisBox->addItems({QStringLiteral("属性"), QStringLiteral("位置评分"), QStringLiteral("属性和位置评分")});
    basisLabel->setBuddy(basisBox);
    bar->addWidget(basisBox);
    auto *filterLabel = new QLabel(QStringLiteral("候选筛选:"), this);
    bar->addWidget(filterLabel);
    filterEdit = new QLineEdit(this);
    filterEdit->setObjectName(QStringLiteral("candidateFilter"));
    filterEdit->setAccessibleName(QStringLiteral("候选筛选"));
    filterEdit->setPlaceholderText(QStringLiteral("例如 Age <= 23 and PA >= 150"));
    filterLabel->setBuddy(filterEdit);
    bar->addWidget(filterEdit, 1);
    applyButton = new QPushButton(QStringLiteral("应用"), this);
    applyButton->setAccessibleName(QStringLiteral("应用"));
    bar->addWidget(applyButton);
    layout->addLayout(bar);

    resultText = new QLabel(this);
    resultText->setObjectName(QStringLiteral("resultText"));
    resultText->setAccessibleName(QStringLiteral("结果"));
    layout->addWidget(resultText);

    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("similarGrid"));
    grid->setAccessibleName(QStringLiteral("相似球员列表"));
    QStringList headers;
    for (int f : listFields())
        headers << m_results->field(f).name;
    setFieldHeaders(*grid, headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(grid, 1);

    auto *buttons = new QHBoxLayout;
    profileButton = new QPushButton(QStringLiteral("球员详情"), this);
    compareButton = new QPushButton(QStringLiteral("加入对比"), this);
    exportButton = new QPushButton(QStringLiteral("导出…"), this);
    for (QPushButton *b : {profileButton, compareButton, exportButton}) {
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(applyButton, &QPushButton::clicked, this, &SimilarDialog::runQuery);
    connect(filterEdit, &QLineEdit::returnPressed, this, &SimilarDialog::runQuery);
    // A basis change reruns at once; the filter only runs on the button or Enter.
    connect(basisBox, &QComboBox::currentIndexChanged, this, &SimilarDialog::runQuery);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openProfile(row); });
    connect(profileButton, &QPushButton::clicked, this, [this] { openProfile(currentIndex()); });
    connect(compareButton, &QPushButton::clicked, this, [this] {
        const int index = currentIndex();
        if (index >= 0)
            emit compareRequested(m_matches[size_t(index)].row);
    });
    connect(exportButton, &QPushButton::clicked, this, &SimilarDialog::exportClick);
    // The first query runs while the dialog is not shown yet, so its progress appears over the
    // parent.
    runQuery();
    resize(1100, 640);
}

SimilarDialog::~SimilarDialog() = default;

bool SimilarDialog::runQuery()
{
    static const Basis bases[] = {Basis::Attributes, Basis::Positions, Basis::Both};
    // The index is clamped, so -1 from an empty box maps to Attributes.
    const Basis basis = bases[std::clamp(basisBox->currentIndex(), 0, 2)];
    try {
        // As long work: over the window while this dialog is not shown yet, else over the
        // dialog. 取消 keeps the list shown before.
        std::vector<Match> matches;
        // While hidden and with a parent, the progress goes over the parent; otherwise over the
        // dialog.
        QWidget &busy = isVisible() || !parentWidget() ? static_cast<QWidget &>(*this) : *parentWidget();
        if (runLongWork(busy, QStringLiteral("相似球员"), [&](WorkSteps &steps) {
                steps.phase(QStringLiteral("计算分布"));
                // The Spread is rebuilt only when the basis differs, so filter-only changes reuse
                // it; this assumes m_table's rows have not changed.
                if (!m_spread || m_spread->basis() != basis)
                    m_spread = std::make_unique<Spread>(m_table, basis);
                matches = findSimilar(m_table, *m_spread, {m_target, filterEdit->text(), kShown}, &steps);
            }) == WorkEnd::Cancelled) {
            // On cancel neither m_matches nor the grid is touched.
            showCancelled(*grid, QStringLiteral("没有完成相似球员的查找"));
            return false;
        }
        const Spread &spread = *m_spread;
        m_matches = std::move(matches);
        resultText->setStyleSheet(QString());
        // Clears the red style a failed earlier query may have left.
        resultText->setText(QStringLiteral("按 %1 项标准化数值比较，列出 %2 名").arg(spread.valueCount()).arg(m_matches.size()));
    } catch (const TableError &e) {
        // The message is shown in red; m_matches, m_results and the grid keep the previous list.
        resultText->setStyleSheet(QStringLiteral("color: #c00000;"));
        resultText->setText(QStringLiteral("筛选有误: %1").arg(e.message()));
        return false;
    }
    // Rebuilt from the matches in rank order, so result record r is match r.
    m_results = resultTable(m_table, m_matches);
    fillGrid();
    return true;
}

void SimilarDialog::fillGrid()
{
    grid->setRowCount(m_results->rowCount());
    const std::vector<int> &fields = listFields();
    for (int r = 0; r < m_results->rowCount(); ++r) {
        for (size_t c = 0; c < fields.size(); ++c) {
            const int f = fields[c];
            const FieldType type = m_results->field(f).type;
            // Integer fields get numeric items; every other field shows its written text.
            QTableWidgetItem *item = type == FieldType::Integer ? numberItem(m_results->intValue(r, f))
                                                                : new QTableWidgetItem(m_results->valueText(r, f));
            if (f == sfield::Above)
                item->setForeground(QColor(0, 130, 0));
            else if (f == sfield::Below)
                item->setForeground(QColor(190, 0, 0));
            grid->setItem(r, int(c), item);
        }
    }
    grid->resizeColumnsToContents();
    // Selecting the first row lets the buttons act on the best match straight away.
    if (grid->rowCount() > 0)
        grid->selectRow(0);
}

int SimilarDialog::currentIndex() const
{
    const int row = grid->currentRow();
    // -1 when the grid has no current row or it lies past the matches.
    return row >= 0 && row < int(m_matches.size()) ? row : -1;
}

WorkEnd SimilarDialog::exportTo(const QString &path)
{
    // Writes m_results in its own order with the grid's columns, so the file matches the list
    // shown.
    return exportTable(*this, *grid, *m_results, path, listFields());
}

void SimilarDialog::exportClick()
{
    const QString path = dialogs::askExportFileName(this, QStringLiteral("导出相似球员"), QStringLiteral("相似球员.csv"),
                                                    tableFileFilter());
    if (path.isEmpty())
        return;
    // Starts as Cancelled, so a write that throws before assigning counts as not done; the message
    // appears only when the write ran to Done.
    WorkEnd end = WorkEnd::Cancelled;
    if (runExport(this, [&] { end = exportTo(path); }) && end == WorkEnd::Done)
        resultText->setText(QStringLiteral("已导出 %1 名球员到 %2").arg(m_results->rowCount()).arg(path));
}

QWidget *SimilarDialog::openProfile(int index)
{
    // Rejects indexes outside the result table, including -1 from currentIndex().
    if (index < 0 || index >= m_results->recordCount())
        return nullptr;
    // The profile reads m_results, whose record numbers are grid rows, and the dialog is deleted
    // when it closes.
    auto *dialog = new dialogs::ProfileDialog(*m_results, this);
    dialog->setObjectName(QStringLiteral("ProfileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);   // the list cannot change under it
    // Moving through records in the profile moves the grid's selection to the same row.
    connect(dialog, &dialogs::ProfileDialog::recordShown, grid, [this](int shown) { grid->selectRow(shown); });
    dialog->resize(820, 640);
    dialog->showRecord(index);
    dialog->show();
    return dialog;
}

} // namespace kestrel::views
