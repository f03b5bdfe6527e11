#pragma once

#include "export/WriteTable.h"
#include "savefile/WorkSteps.h"

#include <QString>
#include <functional>

class QWidget;

// The window's one mechanism for work that may last: a load, the progress of two saves, an
// export, the clubs table, a similarity search, the history across saves.
namespace kestrel {

enum class WorkEnd { Done, Cancelled };

// Runs `work` on the window's thread while `window` is busy (it repaints but takes no input, so
// nothing else can change the rows meanwhile). Once the work is half a second old a progress
// dialog titled `title` (Chinese) shows the phase and its percentage, advancing at least every
// 0.2 s, with a 取消 button. After 取消 the work's next WorkSteps::stepOrStop throws
// WorkCancelled, which ends here as WorkEnd::Cancelled (the caller restores what it changed and
// says it was stopped). Any other exception passes through to the caller.
WorkEnd runLongWork(QWidget &window, const QString &title,
                    const std::function<void(WorkSteps &)> &work);

// `table` in `format` to `target` through export's writeTable as long work titled "导出": the
// phase "写入 NAME" over the table's records, a step after each (options.afterRecord, run first
// when given). 取消 leaves no file of it, and a file that was at `target` keeps every byte (the
// door removes what it had begun). ExportError passes through.
WorkEnd writeTableAsLongWork(QWidget &window, TableFormat format, PlayerTable &table, ExportOptions options,
                             const QString &target, const ProtectedFiles &protectedFiles);

// The one way to say that work was stopped: "已取消：" and `what`, as a notice over `over` (the
// grid, or a dialog of its own).
void showCancelled(QWidget &over, const QString &what);
// The notice of an export that 取消 stopped: showCancelled's "没有导出 TARGET".
void showExportCancelled(QWidget &over, const QString &target);

// What the progress dialog goes by: a clock, the age at which it shows and how often it is
// brought up to date (the window repainted, 取消 and Esc taken). Tests put their own in force
// for a scope (LongWorkTimingScope) and drive the dialog without waiting for anything.
struct LongWorkTiming
{
    std::function<qint64()> clock;   // milliseconds of a monotonic clock; empty: the system's
    qint64 showAfter = 500;          // the dialog shows once the work is this old
    qint64 refreshEvery = 100;       // at most this long between two refreshes
    // Runs at every phase and step, after the dialog was brought up to date: the phase's text,
    // the steps done and its total (a test presses 取消 there).
    std::function<void(const QString &phase, qint64 done, qint64 total)> stepped;
};

// The timing in force while it lives; the previous one after.
class LongWorkTimingScope
{
public:
    explicit LongWorkTimingScope(LongWorkTiming timing);
    ~LongWorkTimingScope();
    LongWorkTimingScope(const LongWorkTimingScope &) = delete;
    LongWorkTimingScope &operator=(const LongWorkTimingScope &) = delete;

private:
    LongWorkTiming m_previous;
};

// The progress dialog of the work running now ("LongWorkDialog": its label "LongWorkPhase",
// its bar "LongWorkBar", its button "LongWorkCancel"); null while none shows.
QWidget *longWorkDialog();
// True while runLongWork runs. Work started meanwhile (a handler run between two steps) runs
// inside it, under its dialog.
bool longWorkRunning();

} // namespace kestrel
