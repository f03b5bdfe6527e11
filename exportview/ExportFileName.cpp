/*
 * Turns a save dialog's result into the path an export writes. filterExtensions reads the chosen
 * filter's extensions, and exportFileName keeps or adds an extension from them. askExportFileName
 * runs the dialog and then asks about replacing the file that will actually be written.
 */
#include "ExportFileName.h"

#include "export/WriteTable.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace kestrel::dialogs {

QStringList filterExtensions(const QString &nameFilter)
{
    // The patterns are inside the last parentheses, or the whole text without any.
    const qsizetype open = nameFilter.lastIndexOf(u'(');
    const qsizetype close = nameFilter.lastIndexOf(u')');
    const QString patterns = open >= 0 && close > open ? nameFilter.mid(open + 1, close - open - 1) : nameFilter;
    // Only a plain "*.ext" counts. Patterns such as "*", "*.*" or "*.tar.gz", with a dot, wildcard
    // or bracket in the extension, are skipped.
    static const QRegularExpression simple(QStringLiteral("^\\*\\.([^.*?\\[\\]]+)$"));
    QStringList extensions;
    for (const QString &pattern : patterns.split(u' ', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = simple.match(pattern);
        if (match.hasMatch())
            extensions.append(match.captured(1));
    }
    return extensions;
}

QString exportFileName(const QString &typed, const QString &chosenFilter)
{
    const QStringList offered = filterExtensions(chosenFilter);
    // Only the part after the last '/' is examined, so a dot in a directory name is never taken
    // for an extension.
    const QString name = typed.mid(typed.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || offered.isEmpty())
        return typed;
    // Requiring dot > 0 means a leading dot, as in ".data", is not an extension, so the filter's
    // extension is appended.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    // Example: "team1.csv" typed under the xlsx filter stays as typed, because xlsx and csv are
    // both table formats, and the csv then decides the format.
    if (!extension.isEmpty()
        && (offered.contains(extension, Qt::CaseInsensitive)
            || (tableFormatNamed(offered.first()) && tableFormatOfPath(typed))))
        return typed;
    const QString base = dot > 0 && extension.isEmpty() ? typed.chopped(1) : typed;   // "team1." -> "team1"
    return base + u'.' + offered.first();
}

QString askExportFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filters)
{
    QFileDialog dialog(parent, caption, suggested, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog would ask about the name as typed; the question below is about the name written.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = exportFileName(dialog.selectedFiles().constFirst(), dialog.selectedNameFilter());
    // The default answer is No, so pressing Enter does not replace the file.
    if (QFileInfo::exists(path)
        && QMessageBox::question(parent, caption,
                                 QStringLiteral("%1 已存在。\n要替换它吗？").arg(QDir::toNativeSeparators(path)),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return {};
    return path;
}

} // namespace kestrel::dialogs
