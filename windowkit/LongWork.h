#pragma once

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

} // namespace kestrel
