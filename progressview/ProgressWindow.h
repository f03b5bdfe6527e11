#pragma once

#include "export/WriteTable.h"
#include "progress/ProgressTable.h"
#include "windowkit/LongWork.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QCheckBox;

namespace kestrel {

class GridModel;
class TypingPause;

// A progress status as the window shows it: 两档都有 (both), 新增 (new), 消失 (gone).
QString statusText(QStringView status);

// The progress of two saves: a grid of the progress table (click a header to sort, changes in
// green when they rise and red when they fall), a free filter in the table's language, a status
// choice, export of the shown columns like the player grid's, and a profile per player with its
// earlier values and changes. It owns its table; the main window's table is never touched.
class ProgressWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWindow(progress::Progress progress, QWidget *parent = nullptr);
    ~ProgressWindow() override;

    PlayerTable &table() { return *m_progress.table; }
    const progress::PairReport &report() const { return m_progress.report; }

    QLineEdit *filterEdit = nullptr;
    QComboBox *statusBox = nullptr;   // 全部, 两档都有, 新增, 消失
    QCheckBox *allColumns = nullptr;
    QLabel *resultText = nullptr;     // records shown, or what is wrong with the filter
    QTableView *grid = nullptr;

    // Applies the filter line and the status choice; false (and the reason in resultText) when
    // the filter does not parse: the grid keeps its rows.
    bool applyFilter();
    // The filter line as it is typed: checked against the table's fields at every keystroke; an
    // error is shown in resultText once typing pauses (typingPause()), a right text clears it.
    void checkFilterLine();
    TypingPause *typingPause() const { return m_pause; }
    void headerClick(int column);
    // Writes the shown columns of the shown rows in `format`, or in the format of the path's
    // extension (.csv, .json, .xlsx, .xls; CSV for another), through export's writeTable against
    // every save the process shows, as long work (取消 writes nothing and says so). Throws
    // ExportError.
    WorkEnd exportTo(const QString &path);
    WorkEnd exportTo(const QString &path, TableFormat format);
    // Protects a save this window shows (its earlier and its later save) while it is open.
    void protectSave(const QString &path, FileIdentity identity);
    // The profile of the record at grid row `record`; the dialog is returned, already shown.
    QWidget *openProfile(int record);
    bool columnShown(int field) const;

private:
    void showColumns();
    void exportClick();
    void showFilterError(const QString &reason);
    void showRecordCount();

    progress::Progress m_progress;
    GridModel *m_model = nullptr;
    TypingPause *m_pause = nullptr;
    QString m_pendingError;   // the typed line's fault, said when typing pauses
    std::vector<ProtectedSaves::Registration> m_saves;
};

} // namespace kestrel
