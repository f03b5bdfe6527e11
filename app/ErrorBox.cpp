/*
 * Shows errors through a hook that can be replaced, or else a critical message box. It also runs
 * handlers so that any exception they throw ends as such a message instead of escaping.
 */
#include "ErrorBox.h"

#include "export/WriteTable.h"

#include <QMessageBox>
#include <exception>

namespace kestrel {

namespace {

ErrorBoxHook &hook()
{
    // A function-local static, so it is built on first use and stays empty until setErrorBoxHook
    // fills it.
    static ErrorBoxHook h;
    return h;
}

} // namespace

void setErrorBoxHook(ErrorBoxHook h)
{
    hook() = std::move(h);
}

void showErrorBox(QWidget *parent, const QString &message)
{
    if (hook())
        hook()(parent, message);
    else
        QMessageBox::critical(parent, QStringLiteral("Kestrel"), message);
}

void runReportingErrors(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const ExportError &e) {
        showErrorBox(parent, exportFailureText(e));   // Chinese first, the technical detail after
    } catch (const std::exception &e) {
        showErrorBox(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        // Anything thrown that matches neither clause above still reaches the user, with fixed
        // text.
        showErrorBox(parent, QStringLiteral("Unknown error"));
    }
}

} // namespace kestrel
