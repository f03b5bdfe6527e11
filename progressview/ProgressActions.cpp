#include "BrowsePath.h"
#include "ErrorBox.h"
#include "GridMenu.h"
#include "TestAndroidunt.h"
#include "progressview/ProgressWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

namespace kestrel::additions {

namespace {

// The progress from the save picked now (the earlier one) to the loaded save. Only the loaded
// table's rows are read: its filter, sort and grid stay as they are.
void compareWithEarlierSave(TForm1 &form)
{
    const QString path = QFileDialog::getOpenFileName(&form, QStringLiteral("选择旧存档"),
                                                      testAndroidunt().browseDirectory);
    if (path.isEmpty())
        return;
    const QString reason = unloadableReason(path);   // a pipe or a device would never end
    if (!reason.isEmpty()) {
        QMessageBox::warning(&form, QStringLiteral("无法比较进度"), QStringLiteral("%1\n%2").arg(reason, path));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        progress::LoadedSave earlier = progress::loadSave(path, MessageLanguage::Chinese);
        progress::Progress result = progress::buildProgress(*earlier.table, earlier.gameDate, form.FDMemTable1,
                                                            testAndroidunt().save.gameDate);
        earlier.table.reset();
        QApplication::restoreOverrideCursor();
        auto *window = new ProgressWindow(std::move(result), &form);
        // Both saves stay protected while the window shows them (the main window may load
        // another save meanwhile).
        window->protectSave(path, earlier.source);
        window->protectSave(testAndroidunt().loadedSavePath, testAndroidunt().loadedSaveSource);
        window->show();
    } catch (const progress::ProgressLoadError &e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::warning(&form, QStringLiteral("无法比较进度"),
                             QStringLiteral("旧存档 %1 没能读完：%2").arg(e.path(), e.message()));
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::warning(&form, QStringLiteral("无法比较进度"), chineseFirst(QString::fromUtf8(e.what())));
    }
}

} // namespace

void installProgress(TForm1 &) {}

void addProgressActions(TForm1 &form, QMenu &menu)
{
    QAction *action = menu.addAction(QStringLiteral("与旧存档比较进度…"));
    action->setObjectName(QStringLiteral("compareProgressAction"));
    action->setEnabled(form.FDMemTable1.rowCount() > 0);
    QObject::connect(action, &QAction::triggered, &form, [&form] { compareWithEarlierSave(form); });
}

} // namespace kestrel::additions
