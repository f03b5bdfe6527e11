/*
 * Sends an export failure's message to the test hook when one is set, otherwise to a modal warning
 * box.
 */
#include "ExportFailure.h"

#include <QMessageBox>

namespace kestrel::dialogs {

namespace {

ExportFailureHook &hook()
{
    static ExportFailureHook h;
    return h;
}

} // namespace

void setExportFailureHook(ExportFailureHook h)
{
    hook() = std::move(h);
}

void showExportFailure(QWidget *parent, const QString &message)
{
    if (hook())
        hook()(parent, message);
    else
        QMessageBox::warning(parent, QStringLiteral("导出失败"), message);
}

} // namespace kestrel::dialogs
