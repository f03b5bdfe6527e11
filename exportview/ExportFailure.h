#pragma once

#include <QString>
#include <functional>

class QWidget;

// The export failure box: how a failed or refused export is told, a warning box titled "导出失败"
// with the message (exportFailureText's wording: Chinese first, the technical detail after). The
// window's writes report through it (WriteReporting.h).
namespace kestrel::dialogs {

void showExportFailure(QWidget *parent, const QString &message);

// Tests: receives the message instead of a modal box (null restores the box).
using ExportFailureHook = std::function<void(QWidget *parent, const QString &message)>;
void setExportFailureHook(ExportFailureHook hook);

} // namespace kestrel::dialogs
