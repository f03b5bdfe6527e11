#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kestrel {

// The window's default error report: a critical message box with the error's message and an
// OK button. Tests install a hook that receives the message instead of opening a modal box.
using ErrorBoxHook = std::function<void(QWidget *parent, const QString &message)>;

void setErrorBoxHook(ErrorBoxHook hook);
void showErrorBox(QWidget *parent, const QString &message);
// An error about a file (a load, an export): the box names `file` in its first line
// (messageNamingFile in export/WriteTable.h).
void showErrorBox(QWidget *parent, const QString &message, const QString &file);

// The window speaks Chinese first: a message that does not begin in Chinese (a technical one from
// below the window) gets a Chinese first line, and the original follows as the detail.
QString chineseFirst(const QString &message);

// Qt carries no exception through its event loop: every handler of the window runs through
// this, which reports an escaping exception in the default error box and returns.
void runReportingErrors(QWidget *parent, const std::function<void()> &handler);

} // namespace kestrel
