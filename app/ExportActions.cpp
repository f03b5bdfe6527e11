/*
 * Exports the grid's records to CSV or xlsx from its context menu. A replaceable provider or a
 * save dialog names the file, and the rows written are the selection or the window's table, with
 * the grid's column visibility. installExports builds one notice label under the grid, with a
 * timer and a fade animation; showNotice finds that label by name and does nothing before it
 * exists. windowSaves adds the browser's selected save to the protected set that refuseLoadedSave
 * checks.
 */
#include "ExportActions.h"

#include "ErrorBox.h"
#include "GridMenu.h"
#include "Selection.h"
#include "TestAndroidunt.h"
#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "export/WriteTable.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QTimer>

namespace kestrel::additions {

namespace {

ExportFileNameProvider &provider()
{
    // Empty until setExportFileNameProvider is called, and exportShown then falls back to
    // askFileName.
    static ExportFileNameProvider p;
    return p;
}

QString askFileName(TForm1 &form, ExportFormat format)
{
    const bool xlsx = format == ExportFormat::Xlsx;
    QFileDialog dialog(&form, xlsx ? QStringLiteral("导出为 Excel (xlsx)") : QStringLiteral("导出为 CSV"),
                       testAndroidunt().browseDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(xlsx ? QStringLiteral("Excel 工作簿 (*.xlsx)") : QStringLiteral("CSV 文件 (*.csv)"));
    dialog.setDefaultSuffix(xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv"));
    dialog.selectFile(xlsx ? QStringLiteral("players.xlsx") : QStringLiteral("players.csv"));
    // A cancelled dialog or one with no file gives an empty text, which exportShown takes as
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The notice over the grid's lower left corner: shown for a few seconds, then faded out. It
// floats above the grid, so nothing of the window moves.
QLabel *notice(TForm1 &form)
{
    return form.Grid1->findChild<QLabel *>(QStringLiteral("ExportNotice"), Qt::FindDirectChildrenOnly);
}

void showNotice(TForm1 &form, const QString &text)
{
    QLabel *label = notice(form);
    if (!label)
        return;
    // The effect, animation and timer are the ones installExports attached to this label.
    auto *effect = static_cast<QGraphicsOpacityEffect *>(label->graphicsEffect());
    auto *fade = label->findChild<QPropertyAnimation *>();
    auto *hold = label->findChild<QTimer *>();
    // Stopping a running fade and restoring full opacity lets a second export during the fade show
    // in full.
    fade->stop();
    effect->setOpacity(1.0);
    label->setText(text);
    // One line when it fits the grid, wrapped when it does not.
    const int wanted = label->fontMetrics().horizontalAdvance(text) + 24;
    // A 500 px text wants 524; in a 400 px grid it is capped at 384 and wraps. A 50 px text wants
    // 74 and is raised to 120.
    label->setFixedWidth(std::max(120, std::min(wanted, form.Grid1->width() - 16)));
    label->setFixedHeight(label->heightForWidth(label->width()));
    // 8 px in from the left and bottom, clamped to the top when the grid is shorter than the
    // label.
    label->move(8, std::max(0, form.Grid1->height() - label->height() - 8));
    label->show();
    label->raise();
    // Restarts the single-shot hold, so each notice gets its full four seconds before fading.
    hold->start();
}

} // namespace

void setExportFileNameProvider(ExportFileNameProvider p)
{
    provider() = std::move(p);
}

ProtectedFiles windowSaves()
{
    ProtectedFiles saves = ProtectedSaves::current();
    saves.add(testAndroidunt().selectedSavePath);
    return saves;
}

void refuseLoadedSave(const QString &target)
{
    refuseProtected(target, windowSaves());
}

void exportShown(TForm1 &form, ExportFormat format)
{
    const QString fileName = provider() ? provider()(form, format) : askFileName(form, format);
    if (fileName.isEmpty())
        return;
    // Several selected rows: the export writes those rows; otherwise what the grid shows.
    const std::unique_ptr<PlayerTable> selection = selectionTable(form);
    // The selection table lives until this function returns, which is after runReportingErrors, so
    // the lambda's reference stays valid.
    PlayerTable &source = selection ? *selection : form.FDMemTable1;
    runReportingErrors(&form, [&] {
        ExportOptions options;
        // One flag per field of the window's table, true when the grid shows that column.
        options.shown.resize(size_t(form.FDMemTable1.fieldCount()));
        for (int i = 0; i < form.FDMemTable1.fieldCount(); ++i)
            options.shown[size_t(i)] = !form.Grid1->isColumnHidden(i);
        // For a spreadsheet: the mark tells it the text is UTF-8, and ISO dates read the same
        // in every locale.
        options.bom = true;
        options.isoDates = true;
        const TableFormat chosen = format == ExportFormat::Csv ? TableFormat::Csv : TableFormat::Xlsx;
        // When tableFormatOfPath finds a format in the file name, it wins over the menu's choice.
        form.exportTable(tableFormatOfPath(fileName).value_or(chosen), fileName, options, &source);
        // Reached only when exportTable returns; a throw skips the notice and goes to the error
        // box.
        showNotice(form, QStringLiteral("已导出 %1 行到 %2").arg(source.recordCount()).arg(fileName));
    });
}

void installExports(TForm1 &form)
{
    auto *label = new QLabel(form.Grid1);
    label->setObjectName(QStringLiteral("ExportNotice"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(32, 32, 32, 210); color: white; "
                                        "border-radius: 4px; padding: 6px 10px; }"));
    // Clicks pass through the notice to the grid beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(label);
    label->setGraphicsEffect(effect);
    // Parented to the label, so it is deleted with it.
    auto *fade = new QPropertyAnimation(effect, "opacity", label);
    fade->setDuration(800);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The faded label is hidden; showNotice resets its opacity before showing it again.
    QObject::connect(fade, &QPropertyAnimation::finished, label, &QWidget::hide);
    auto *hold = new QTimer(label);
    hold->setSingleShot(true);
    hold->setInterval(4000);
    // The hold lasts 4000 ms, then the fade takes 800 ms.
    QObject::connect(hold, &QTimer::timeout, fade, [fade] { fade->start(); });
    label->hide();
}

void addExportActions(TForm1 &form, QMenu &menu)
{
    menu.addAction(QStringLiteral("导出为 Excel (xlsx)…"), &form, [&form] { exportShown(form, ExportFormat::Xlsx); });
    menu.addAction(QStringLiteral("导出为 CSV…"), &form, [&form] { exportShown(form, ExportFormat::Csv); });
}

} // namespace kestrel::additions
