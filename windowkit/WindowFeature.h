#pragma once

#include "export/ProtectedFiles.h"
#include "export/WriteTable.h"
#include "LongWork.h"
#include "playertable/PlayerTable.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QTableView;
class QWidget;

// The one seam between the main window and its features beyond its own controls (scouting,
// the context-menu exports, progress, similar players and the best eleven). A feature registers
// once, receives a FeatureContext, and reaches the user only through the grid's context menu, key
// shortcuts and dialogs of its own: with none of them used the window behaves as before.
namespace kestrel {

// What a feature may use of the window, and nothing more: the table and the grid that shows it,
// the current record and the selected rows, the free filter, the shown save and the saves no export
// may write, the busy guard, the parent of dialogs and the notice over the grid. The window builds
// one; a test builds its own from a table, a grid and a widget (the parts only a window knows are
// hooks, each of which may be left empty).
class FeatureContext : public QObject
{
    Q_OBJECT

public:
    // The save the grid shows (empty before the first complete load).
    struct ShownSave
    {
        QString path;
        FileIdentity source;
        QDate gameDate;
    };

    struct Hooks
    {
        std::function<QString()> freeFilter;          // the free filter in force, blank for none
        std::function<void(const QString &)> setFreeFilter;   // applies the panel and the expression
        std::function<void()> clearFreeFilter;        // back to the panel's expression alone
        std::function<QString()> panelExpression;     // the filter panel's expression
        std::function<ShownSave()> shownSave;
        std::function<QString()> browseDirectory;     // where file dialogs open
        std::function<QString()> selectedSave;        // the file chosen in the browser: protected too
        // The file the browser's choice names now, found by the bytes of its name (a name that is
        // not valid UTF-8 is not reached by selectedSave's text).
        std::function<FileIdentity()> selectedSaveIdentity;
        // Loads the save at `path` exactly as if it had been picked in the browser and 确认
        // pressed (the browser moves to its folder with the file highlighted).
        std::function<void(const QString &)> openSave;
    };

    // `grid` shows `table` (its model's rows are the table's records); dialogs and the busy
    // guard use `window`.
    FeatureContext(PlayerTable &table, QTableView &grid, QWidget &window, Hooks hooks = {});

    PlayerTable &table() const { return m_table; }
    QTableView &grid() const { return m_grid; }
    QWidget &window() const { return m_window; }

    // --- the current record and the selection (records 0-based, in the grid's order)
    // The grid's current row, else the table's current record; -1 or past the end when none.
    int currentRecord() const;
    // The grid shows the table's current record as its selected row.
    void selectCurrentRecord();
    // The records of the selected rows when more than one row is selected; empty otherwise.
    std::vector<int> selectedRecords() const;
    // The records copy and "加入对比" act on: the selected rows, or else the current row.
    std::vector<int> actedRecords() const;
    // A table of the window's fields holding the selected rows in the grid's order; null when
    // fewer than two rows are selected.
    std::unique_ptr<PlayerTable> selectionTable() const;

    // --- the free filter, ANDed with the panel's expression at every apply
    QString freeFilter() const;
    QString panelExpression() const;
    // A FilterError leaves the table, the grid and the free filter as they were.
    void setFreeFilter(const QString &expression);
    void clearFreeFilter();

    // --- saves
    ShownSave shownSave() const;
    QString browseDirectory() const;
    // What no export of the window writes: every save the process shows (the main window's,
    // both saves of every open progress window) and the save selected in the file browser.
    ProtectedFiles protectedSaves() const;
    // Loads `path` as the browser and 确认 would; nothing when the window has no such hook.
    void openSave(const QString &path);

    // --- the busy guard: while one lives the window repaints but takes no user input (a load,
    // sort or filter meanwhile would change the rows being written).
    class Busy
    {
    public:
        explicit Busy(const FeatureContext &context);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;
        static void letPaint();   // between records

    private:
        QWidget &m_window;
        bool m_wasEnabled;
    };

    // `source` (null: the table) in `format` to `fileName` through export's writeTable, never
    // over a protected save, as long work (LongWork.h: the window busy, the progress dialog once
    // it lasts); then the current record is selected again. Cancelled: no file is written, any
    // file there keeps its bytes, and the notice says so. Returns how the work ended.
    WorkEnd exportTable(TableFormat format, const QString &fileName, ExportOptions options,
                        PlayerTable *source = nullptr);

    // A one-line notice over the grid that fades (see Notice.h).
    void showNotice(const QString &text);

signals:
    // A load completed: the table holds the new save's rows, filtered and sorted.
    void saveLoaded();

private:
    PlayerTable &m_table;
    QTableView &m_grid;
    QWidget &m_window;
    Hooks m_hooks;
};

// A feature of the window. install() runs once, when the feature is registered; each time the
// grid's context menu opens every registered feature adds its actions, in registration order.
class WindowFeature
{
public:
    virtual ~WindowFeature() = default;
    virtual void install(FeatureContext &) {}
    virtual void addMenuActions(FeatureContext &context, QMenu &menu) = 0;
};

// The registered features of one window, in order.
class WindowFeatures
{
public:
    explicit WindowFeatures(FeatureContext &context) : m_context(context) {}

    // Registers `feature` and installs it; the same feature twice is refused.
    void add(std::unique_ptr<WindowFeature> feature);
    // Every feature's actions, in registration order.
    void fillMenu(QMenu &menu) const;

    FeatureContext &context() const { return m_context; }
    // The registered feature of type F; null when none is.
    template <typename F>
    F *find() const
    {
        for (const auto &feature : m_features)
            if (auto *found = dynamic_cast<F *>(feature.get()))
                return found;
        return nullptr;
    }

private:
    FeatureContext &m_context;
    std::vector<std::unique_ptr<WindowFeature>> m_features;
};

} // namespace kestrel
