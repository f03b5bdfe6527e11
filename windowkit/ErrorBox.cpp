/*
 * Sends each error report of the window through one place. chineseFirst gives the message a
 * Chinese first line when it lacks one, and showErrorBox passes it to a test hook or a critical
 * message box. runReportingErrors turns escaping exceptions into such reports.
 */
#include "ErrorBox.h"

#include "export/WriteTable.h"

#include <QMessageBox>
#include <exception>

namespace kestrel {

namespace {

ErrorBoxHook &hook()
{
    // A function-local static, made on first use; setErrorBoxHook replaces it, and an empty hook
    // falls back to the message box.
    static ErrorBoxHook h;
    return h;
}

bool beginsInChinese(const QString &message)
{
    for (const QChar c : message) {
        if (c == u'\n')
            break;
        // Only the first line is checked, and one character in U+3000–U+9FFF is enough.
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF)   // CJK punctuation and ideographs
            return true;
    }
    return false;
}

} // namespace

QString chineseFirst(const QString &message)
{
    if (message.isEmpty())
        return QStringLiteral("操作没有完成。");
    if (beginsInChinese(message))
        return message;
    return QStringLiteral("操作没有完成。\n\n详情: %1").arg(message);
}

void setErrorBoxHook(ErrorBoxHook h)
{
    hook() = std::move(h);
}

void showErrorBox(QWidget *parent, const QString &message)
{
    const QString text = chineseFirst(message);
    if (hook())
        hook()(parent, text);
    else
        QMessageBox::critical(parent, QStringLiteral("Kestrel"), text);
}

void showErrorBox(QWidget *parent, const QString &message, const QString &file)
{
    showErrorBox(parent, messageNamingFile(chineseFirst(message), file));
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
        showErrorBox(parent, QStringLiteral("操作没有完成：未知错误。"));
    }
}

} // namespace kestrel
