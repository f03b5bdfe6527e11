/*
 * Gives window features a narrow view of the main window. FeatureContext reads the grid's current
 * and selected rows, forwards filter, save and open requests to optional hooks, and runs exports
 * as long work that skips the protected saves. Busy disables the window for its lifetime.
 * WindowFeatures owns the features, installs each on registration and has each fill the context
 * menu in order.
 */
#include "WindowFeature.h"

#include "LongWork.h"
#include "Notice.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace kestrel {

namespace {

// A table with the fields of `table` holding its rows `rows` (row numbers), in that order.
std::unique_ptr<PlayerTable> copyOfRows(const PlayerTable &table, const std::vector<int> &rows)
{
    auto copy = std::make_unique<PlayerTable>(table.fields());
    copy->create();
    copy->reserve(int(rows.size()));
    PlayerTable::RowBuilder builder(*copy);
    // Each commit() appends the fields just copied as one row, so the copy keeps the order of
    // `rows`.
    for (int row : rows) {
        builder.copyFields(table, row, table.fieldCount());
        builder.commit();
    }
    return copy;
}

} // namespace

FeatureContext::FeatureContext(PlayerTable &table, QTableView &grid, QWidget &window, Hooks hooks)
    : m_table(table), m_grid(grid), m_window(window), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("FeatureContext"));
}

// --- the current record and the selection

int FeatureContext::currentRecord() const
{
    const QModelIndex index = m_grid.currentIndex();
    if (index.isValid())
        return index.row();
    // Without a valid grid index, recNo() is treated as 1-based: recNo 5 gives record 4, recNo 0
    // gives -1.
    return m_table.recNo() - 1;
}

void FeatureContext::selectCurrentRecord()
{
    const int recNo = m_table.recNo();
    QAbstractItemModel *model = m_grid.model();
    // Nothing happens without a model or when recNo lies outside 1..rowCount, such as recNo 0.
    if (!model || recNo < 1 || recNo > model->rowCount())
        return;
    // The blocker keeps the selection model's signals from firing while the row moves, so the
    // viewport is repainted by hand.
    QSignalBlocker block(m_grid.selectionModel());
    m_grid.selectionModel()->setCurrentIndex(model->index(recNo - 1, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_grid.viewport()->update();
}

std::vector<int> FeatureContext::selectedRecords() const
{
    std::vector<int> records;
    const int count = m_table.recordCount();
    for (const QModelIndex &index : m_grid.selectionModel()->selectedRows())
        if (index.row() < count)
            records.push_back(index.row());
    // Rows at or past recordCount() were dropped above. A single row counts as no selection, so
    // callers fall back to the current record: {7,3} becomes {3,7}, {3} becomes empty.
    if (records.size() < 2)
        return {};
    std::sort(records.begin(), records.end());
    return records;
}

std::vector<int> FeatureContext::actedRecords() const
{
    std::vector<int> records = selectedRecords();
    if (!records.empty())
        return records;
    const int record = currentRecord();
    // The current record is used only when it lies in 0..recordCount-1.
    if (record >= 0 && record < m_table.recordCount())
        return {record};
    return {};
}

std::unique_ptr<PlayerTable> FeatureContext::selectionTable() const
{
    const std::vector<int> records = selectedRecords();
    if (records.empty())
        return nullptr;
    std::vector<int> rows;
    rows.reserve(records.size());
    // Records are mapped to table rows with rowAt() before copying.
    for (int record : records)
        rows.push_back(m_table.rowAt(record));
    return copyOfRows(m_table, rows);
}

// --- the free filter

QString FeatureContext::freeFilter() const
{
    // Any hook may be unset: a getter then yields an empty value, an action does nothing.
    return m_hooks.freeFilter ? m_hooks.freeFilter() : QString();
}

QString FeatureContext::panelExpression() const
{
    return m_hooks.panelExpression ? m_hooks.panelExpression() : QString();
}

void FeatureContext::setFreeFilter(const QString &expression)
{
    if (m_hooks.setFreeFilter)
        m_hooks.setFreeFilter(expression);
}

void FeatureContext::clearFreeFilter()
{
    if (m_hooks.clearFreeFilter)
        m_hooks.clearFreeFilter();
}

// --- saves

FeatureContext::ShownSave FeatureContext::shownSave() const
{
    return m_hooks.shownSave ? m_hooks.shownSave() : ShownSave{};
}

QString FeatureContext::browseDirectory() const
{
    return m_hooks.browseDirectory ? m_hooks.browseDirectory() : QString();
}

ProtectedFiles FeatureContext::protectedSaves() const
{
    // The selected file gets an empty FileIdentity when no identity hook is set.
    ProtectedFiles saves = ProtectedSaves::current();
    if (m_hooks.selectedSave)
        saves.add(m_hooks.selectedSave(),
                  m_hooks.selectedSaveIdentity ? m_hooks.selectedSaveIdentity() : FileIdentity{});
    return saves;
}

// --- the busy guard and the exports

FeatureContext::Busy::Busy(const FeatureContext &context)
    : m_window(context.window()), m_wasEnabled(context.window().isEnabled())
{
    // Restoring the earlier state lets guards nest: the inner one puts back disabled, the outer
    // one enabled.
    m_window.setEnabled(false);
}

FeatureContext::Busy::~Busy()
{
    m_window.setEnabled(m_wasEnabled);
}

void FeatureContext::Busy::letPaint()
{
    // Only user input is held back; paints and timers still run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WorkEnd FeatureContext::exportTable(TableFormat format, const QString &fileName, ExportOptions options,
                                    PlayerTable *source)
{
    PlayerTable &table = source ? *source : m_table;
    // The one door: never a save the window shows (nor the file selected in the browser).
    const ProtectedFiles saves = protectedSaves();
    options.afterRecord = {};
    const WorkEnd end = writeTableAsLongWork(m_window, format, table, std::move(options), fileName, saves);
    // The current record is reselected whatever the outcome.
    selectCurrentRecord();
    if (end == WorkEnd::Cancelled)
        showExportCancelled(m_grid, fileName);
    return end;
}

void FeatureContext::openSave(const QString &path)
{
    if (m_hooks.openSave)
        m_hooks.openSave(path);
}

void FeatureContext::showNotice(const QString &text)
{
    additions::showWindowNotice(m_grid, text);
}

// --- the registered features

void WindowFeatures::add(std::unique_ptr<WindowFeature> feature)
{
    // Installed twice, a feature's shortcuts would clash and neither would fire.
    for (const auto &registered : m_features)
        if (typeid(*registered) == typeid(*feature))
            throw std::logic_error(std::string("window feature registered twice: ") + typeid(*feature).name());
    // The reference is taken before the move empties `feature`; install() runs once the feature is
    // already in the list.
    WindowFeature &added = *feature;
    m_features.push_back(std::move(feature));
    added.install(m_context);
}

void WindowFeatures::fillMenu(QMenu &menu) const
{
    for (const auto &feature : m_features)
        feature->addMenuActions(m_context, menu);
}

} // namespace kestrel
