/*
 * Shows a built Progress in a window of its own, with a summary, the report's notes, a filter line
 * with a status box, a grid over the progress table and an export button. The window owns the
 * Progress and through it the table. GridModel reads that table, and ChangeColours wraps GridModel
 * to show Status in Chinese, format dates and colour changes. Filtering and sorting change the
 * table itself through applyQuery and setSortText, and the grid shows the result. Typing only
 * checks the filter, and an error appears after a typing pause; Enter, 应用 or the status box apply
 * it. Exports write the table with the grid's hidden columns marked.
 */
#include "ProgressWindow.h"

#include "scoutingview/ProfileDialog.h"
#include "export/Exporters.h"
#include "export/XlsxExport.h"
#include "exportview/ExportFailure.h"
#include "exportview/ExportFileName.h"
#include "playertable/DateText.h"
#include "scouting/FreeFilter.h"
#include "search/GridModel.h"
#include "windowkit/LongWork.h"
#include "windowkit/TypingPause.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrel {

using namespace progress;

// Maps the table's status words to the status box's Chinese; any other text, an empty one
// included, is returned unchanged.
QString statusText(QStringView status)
{
    if (status == u"both")
        return QStringLiteral("两档都有");
    if (status == u"new")
        return QStringLiteral("新增");
    if (status == u"gone")
        return QStringLiteral("消失");
    return status.toString();
}

namespace {

// The grid model with rises in green and falls in red in the change columns, and the status of
// new players in blue and of gone ones in grey. The status reads in Chinese as the status choice
// does (两档都有, 新增, 消失); the table, the filter language and the exports keep both/new/gone.
class ChangeColours : public QIdentityProxyModel
{
public:
    ChangeColours(const PlayerTable &table, QObject *parent) : QIdentityProxyModel(parent), m_table(table) {}

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The grid's row is a record position, a row after the filter and the sort, so rowAt turns
        // it into the table row that textView and the other readers take.
        if (role == Qt::DisplayRole && index.isValid() && index.column() == pfield::Status
            && index.row() < m_table.recordCount())
            return statusText(m_table.textView(m_table.rowAt(index.row()), pfield::Status));
        // Dates as the main window's caption writes the game date.
        if (role == Qt::DisplayRole && index.isValid() && index.row() < m_table.recordCount()
            && index.column() < m_table.fieldCount() && m_table.field(index.column()).type == FieldType::DateTime) {
            // A null date shows as an empty cell instead of a formatted default value.
            const int row = m_table.rowAt(index.row());
            return m_table.isNull(row, index.column()) ? QString()
                                                       : shortDateText(m_table.dateValue(row, index.column()));
        }
        // The sign of a change column decides first. Otherwise only the Status cell of a new or
        // gone player gets a colour, and both players keep the default.
        if (role == Qt::ForegroundRole && index.isValid() && index.row() < m_table.recordCount()) {
            const int row = m_table.rowAt(index.row());
            const int sign = changeSign(m_table, row, index.column());
            if (sign)
                return QColor(sign > 0 ? QColor(0, 140, 0) : QColor(200, 0, 0));
            if (index.column() == pfield::Status) {
                const QStringView status = m_table.textView(row, pfield::Status);
                if (status == u"new")
                    return QColor(0, 90, 200);
                if (status == u"gone")
                    return QColor(128, 128, 128);
            }
        }
        // Every other role and cell, and any row at or past recordCount, comes from GridModel
        // unchanged.
        return QIdentityProxyModel::data(index, role);
    }

private:
    const PlayerTable &m_table;
};

// The columns the window starts with: who, where, and every change of ability and attributes.
bool shownAtStart(int f)
{
    // Going by the order trackedFields lists (Age, CA, PA first), earlierField(1) and
    // changeField(1) are CA0 and dCA, and earlierField(2) and changeField(2) are PA0 and dPA.
    static const std::vector<int> fixed{field::Name, field::Nation, field::Age, field::Club, field::Position,
                                        pfield::Status, pfield::Club0, field::CA, earlierField(1), changeField(1),
                                        field::PA, earlierField(2), changeField(2)};
    if (std::find(fixed.begin(), fixed.end(), f) != fixed.end())
        return true;
    // d<name> of the personality ratings and the attributes (tracked fields 3 to 44)
    for (int k = 3; k < 3 + 8 + 34; ++k)
        if (f == changeField(k))
            return true;
    // Everything else starts hidden until 全部列 is checked: Age0 and dAge, the earlier personality
    // and attribute values, the position ratings, the feet, and the player fields not listed.
    return false;
}

} // namespace

ProgressWindow::ProgressWindow(Progress progress, QWidget *parent)
    : QWidget(parent, Qt::Window), m_progress(std::move(progress))
{
    // The window is created with new, so closing it also destroys it, and with it the Progress it
    // owns.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("球员进度 %1 → %2")
                       .arg(shortDateText(report().earlierDate), shortDateText(report().laterDate)));
    // Esc closes the window, as it closes every dialog.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto *layout = new QVBoxLayout(this);

    auto *summary = new QLabel(report().summaryZh(), this);
    summary->setObjectName(QStringLiteral("summaryText"));
    layout->addWidget(summary);
    // The notes label exists only when the report has notes, and it is shown in orange.
    const QStringList notes = report().notesZh();
    if (!notes.isEmpty()) {
        auto *warning = new QLabel(notes.join(u'\n'), this);
        warning->setObjectName(QStringLiteral("noteText"));
        warning->setStyleSheet(QStringLiteral("color: #b35900;"));
        layout->addWidget(warning);
    }

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("筛选:"), this));
    filterEdit = new QLineEdit(this);
    filterEdit->setPlaceholderText(QStringLiteral("例如 dCA >= 10 and Age <= 21"));
    bar->addWidget(filterEdit, 1);
    statusBox = new QComboBox(this);
    // The order of the items must match the choices array in applyFilter: indexes 0 to 3 stand for
    // All, Both, New and Gone.
    statusBox->addItems({QStringLiteral("全部"), QStringLiteral("两档都有"), QStringLiteral("新增"), QStringLiteral("消失")});
    bar->addWidget(statusBox);
    auto *apply = new QPushButton(QStringLiteral("应用"), this);
    bar->addWidget(apply);
    allColumns = new QCheckBox(QStringLiteral("全部列"), this);
    bar->addWidget(allColumns);
    auto *exportButton = new QPushButton(QStringLiteral("导出…"), this);
    bar->addWidget(exportButton);
    layout->addLayout(bar);

    resultText = new QLabel(this);
    layout->addWidget(resultText);

    grid = new QTableView(this);
    // ChangeColours is an identity proxy, so the view's columns stay field numbers of the progress
    // schema; showColumns, headerClick and exportTo rely on this.
    m_model = new GridModel(table(), this);
    auto *colours = new ChangeColours(table(), this);
    colours->setSourceModel(m_model);
    grid->setModel(colours);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    // The indicator starts on dCA descending to match kDefaultSort, the order buildProgress leaves
    // the table in.
    grid->horizontalHeader()->setSortIndicator(table().fieldIndex(QStringLiteral("dCA")), Qt::DescendingOrder);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(grid, 1);
    // Called once here so the grid opens with only the columns shownAtStart keeps.
    showColumns();

    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &ProgressWindow::headerClick);
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { openProfile(index.row()); });
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = grid->indexAt(at);
        if (!index.isValid())
            return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("球员详情…"), this, [this, index] { openProfile(index.row()); });
        menu.exec(grid->viewport()->mapToGlobal(at));
    });
    m_pause = new TypingPause(this);
    // The error that checkFilterLine kept back appears only once typing pauses.
    connect(m_pause, &TypingPause::paused, this, [this] {
        if (!m_pendingError.isEmpty())
            showFilterError(m_pendingError);
    });
    connect(filterEdit, &QLineEdit::textEdited, this, &ProgressWindow::checkFilterLine);
    connect(filterEdit, &QLineEdit::returnPressed, this, &ProgressWindow::applyFilter);
    connect(apply, &QPushButton::clicked, this, &ProgressWindow::applyFilter);
    // A change of status applies right away, together with the current text of the free filter.
    connect(statusBox, &QComboBox::currentIndexChanged, this, &ProgressWindow::applyFilter);
    connect(allColumns, &QCheckBox::toggled, this, &ProgressWindow::showColumns);
    connect(exportButton, &QPushButton::clicked, this, &ProgressWindow::exportClick);
    // With 全部 and an empty line, queryFilter gives "", so every row stays and the first count
    // reads as all players.
    applyFilter();
    resize(1200, 700);
}

ProgressWindow::~ProgressWindow()
{
    // The view and the model go before the table they read (members die before the children).
    delete grid;
    delete m_model;
}

bool ProgressWindow::applyFilter()
{
    static const StatusChoice choices[] = {StatusChoice::All, StatusChoice::Both, StatusChoice::New, StatusChoice::Gone};
    // The clamp keeps an index of -1 (nothing selected) from reading outside the array.
    const StatusChoice status = choices[std::clamp(statusBox->currentIndex(), 0, 3)];
    // Any error waiting for a typing pause is dropped, because the applied result now speaks for
    // this text.
    m_pause->cancel();
    m_pendingError.clear();
    try {
        // The table's current sort text is passed back, so an order picked from a header survives
        // a new filter instead of falling back to kDefaultSort.
        applyQuery(table(), filterEdit->text(), status, table().sortText());
    } catch (const FilterError &e) {
        // The reason in the window's words at its position, the table's message after it.
        showFilterError(QStringLiteral("%1  (%2)").arg(scouting::filterFaultText(e.fault()), e.message()));
        return false;
    } catch (const TableError &e) {
        showFilterError(e.message());
        return false;
    }
    showRecordCount();
    grid->scrollToTop();
    return true;
}

// Runs only on the user's own edits. It checks the text against the table's fields and never
// applies it.
void ProgressWindow::checkFilterLine()
{
    const scouting::FilterCheck check = scouting::checkFilter(filterEdit->text(), table().fields());
    if (check.ok) {
        m_pause->cancel();
        m_pendingError.clear();
        showRecordCount();   // an error said before is gone with the text that had it
        return;
    }
    m_pendingError = QStringLiteral("%1  (%2)").arg(scouting::filterFaultText(check.fault), check.message);
    showRecordCount();       // not yet: a half-typed name is no error while typing goes on
    // Each failing keystroke pushes the pause back, so the error waits until typing stops.
    m_pause->restart();
}

void ProgressWindow::showFilterError(const QString &reason)
{
    resultText->setText(QStringLiteral("筛选有误: %1").arg(reason));
    resultText->setStyleSheet(QStringLiteral("color: #c00000;"));
}

// The first number is the rows the filter keeps and the second is all rows, for example 37 / 1200.
void ProgressWindow::showRecordCount()
{
    // Clears the red style an error may have set.
    resultText->setStyleSheet(QString());
    resultText->setText(QStringLiteral("找到球员: %1 / %2").arg(table().recordCount()).arg(table().rowCount()));
}

void ProgressWindow::headerClick(int column)
{
    // Clicks on a column outside the schema are ignored.
    if (column < 0 || column >= table().fieldCount())
        return;
    // The order lives in the table's sort text: the first click on a header sorts that field
    // descending, and a second click on the same header sorts it ascending.
    const QString sort = nextSortText(table().sortText(), table().field(column).name);
    table().setSortText(sort);
    // The direction of the indicator is read back from the sort text's :A suffix.
    grid->horizontalHeader()->setSortIndicator(column, sort.endsWith(u":A") ? Qt::AscendingOrder : Qt::DescendingOrder);
    grid->scrollToTop();
}

bool ProgressWindow::columnShown(int field) const
{
    return !grid->isColumnHidden(field);
}

void ProgressWindow::showColumns()
{
    const bool all = allColumns->isChecked();
    for (int f = 0; f < table().fieldCount(); ++f)
        grid->setColumnHidden(f, !(all || shownAtStart(f)));
    grid->resizeColumnsToContents();
}

WorkEnd ProgressWindow::exportTo(const QString &path)
{
    // Takes the format from the path, and writes CSV when tableFormatOfPath names none.
    return exportTo(path, tableFormatOfPath(path).value_or(TableFormat::Csv));
}

WorkEnd ProgressWindow::exportTo(const QString &path, TableFormat format)
{
    ExportOptions options;
    // One flag per progress field, taken from the grid, so the export knows which columns are
    // hidden.
    options.shown.resize(size_t(table().fieldCount()));
    for (int f = 0; f < table().fieldCount(); ++f)
        options.shown[size_t(f)] = columnShown(f);
    // ProtectedSaves::current() hands over the saves an export must not overwrite, this window's
    // own saves included.
    const WorkEnd end = writeTableAsLongWork(*this, format, table(), options, path, ProtectedSaves::current());
    if (end == WorkEnd::Cancelled)
        showExportCancelled(*grid, path);
    return end;
}

void ProgressWindow::protectSave(const QString &path, FileIdentity identity)
{
    // Each call adds one handle, and m_saves keeps them as long as the window lives.
    m_saves.push_back(ProtectedSaves::protect(path, identity));
}

void ProgressWindow::exportClick()
{
    // The name's own extension when it says a format, else the chosen filter's, added to the name.
    const QString path = dialogs::askExportFileName(this, QStringLiteral("导出进度"), QStringLiteral("progress.csv"),
                                                    QStringLiteral("CSV (*.csv);;Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    try {
        // exportTo has already reported a cancelled export, so only a finished export sets the
        // done line.
        if (exportTo(path) == WorkEnd::Done)
            resultText->setText(QStringLiteral("已导出 %1 名球员到 %2").arg(table().recordCount()).arg(path));
    } catch (const ExportError &e) {
        dialogs::showExportFailure(this, exportFailureText(e));
    }
}

QWidget *ProgressWindow::openProfile(int record)
{
    // record is a record position after the filter and the sort; out of range, no dialog is made
    // and nullptr is returned.
    if (record < 0 || record >= table().recordCount())
        return nullptr;
    auto *dialog = new dialogs::ProfileDialog(table(), this);
    dialog->setObjectName(QStringLiteral("ProfileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: the filter and the sort cannot change under the dialog while it steps.
    dialog->setWindowModality(Qt::WindowModal);
    // The earlier value of a player field in the progress table: its <name>0 column, read for
    // the record the dialog is filling (it asks after moving to the record, stepping included).
    const std::vector<int> &tracked = progress::trackedFields();
    // Maps each of the kFieldCount player fields to its <name>0 column, and -1 when the field
    // isn't tracked. For example, CA, tracked field 1, maps to earlierField(1) = kFieldCount + 4.
    std::vector<int> earlierOf(size_t(kFieldCount), -1);
    for (size_t k = 0; k < tracked.size(); ++k)
        earlierOf[size_t(tracked[k])] = progress::earlierField(int(k));
    // earlierOf is copied into the callback, so the map lives as long as the dialog. A field
    // outside it, an untracked field, or a dialog with no record yet gets no earlier value.
    dialog->setEarlierValues([this, dialog, earlierOf](int field) -> std::optional<int> {
        if (field < 0 || size_t(field) >= earlierOf.size() || earlierOf[size_t(field)] < 0 || dialog->record() < 0)
            return std::nullopt;
        // The dialog's record is a record position, so rowAt gives the table row to read.
        const int row = table().rowAt(dialog->record());
        const int column = earlierOf[size_t(field)];
        // A new player has no earlier values; a gone one's are his only values: nothing to compare.
        if (table().isNull(row, column) || table().textView(row, pfield::Status) == u"gone")
            return std::nullopt;
        return table().intValue(row, column);
    });
    // The grid's selection follows the record the dialog steps to; the proxy keeps GridModel's
    // rows, so that record is also a view row.
    connect(dialog, &dialogs::ProfileDialog::recordShown, grid, [this](int shown) {
        grid->selectRow(shown);
        grid->scrollTo(grid->model()->index(shown, 0));
    });
    dialog->resize(820, 640);
    // The record is set before show, so the dialog opens on the clicked player.
    dialog->showRecord(record);
    dialog->show();
    return dialog;
}

} // namespace kestrel
