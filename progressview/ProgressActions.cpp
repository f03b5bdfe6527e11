#include "ProgressActions.h"

#include "ProgressWindow.h"
#include "export/WriteTable.h"
#include "windowkit/BrowsePath.h"
#include "windowkit/ErrorBox.h"
#include "windowkit/LongWork.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <optional>

namespace kestrel::additions {

namespace {

// The progress from the save picked now (the earlier one) to the loaded save. Only the loaded
// table's rows are read: its filter, sort and grid stay as they are.
void compareWithEarlierSave(FeatureContext &context)
{
    const QString path = QFileDialog::getOpenFileName(&context.window(), QStringLiteral("选择旧存档"),
                                                      context.browseDirectory());
    if (path.isEmpty())
        return;
    const QString reason = unloadableReason(path);   // a pipe or a device would never end
    if (!reason.isEmpty()) {
        QMessageBox::warning(&context.window(), QStringLiteral("无法比较进度"), messageNamingFile(reason, path));
        return;
    }
    const FeatureContext::ShownSave shown = context.shownSave();
    FileIdentity earlierSource;
    try {
        // The earlier save's load and the comparison as long work: 取消 leaves no window.
        std::optional<progress::Progress> result;
        const WorkEnd end = runLongWork(context.window(), QStringLiteral("比较进度"), [&](WorkSteps &steps) {
            progress::LoadedSave earlier = progress::loadSave(path, MessageLanguage::Chinese, &steps);
            steps.phase(QStringLiteral("比较两个存档"));
            steps.stepOrStop(0);
            progress::Progress built = progress::buildProgress(*earlier.table, earlier.gameDate, context.table(),
                                                               shown.gameDate);
            steps.stepOrStop(0);
            result.emplace(std::move(built));
            earlierSource = earlier.source;
        });
        if (end == WorkEnd::Cancelled) {
            showCancelled(context.grid(), QStringLiteral("没有比较 %1").arg(namePart(path)));
            return;
        }
        auto *window = new ProgressWindow(std::move(*result), &context.window());
        // Both saves stay protected while the window shows them (the main window may load
        // another save meanwhile).
        window->protectSave(path, earlierSource);
        window->protectSave(shown.path, shown.source);
        window->show();
    } catch (const progress::ProgressLoadError &e) {
        QMessageBox::warning(&context.window(), QStringLiteral("无法比较进度"),
                             QStringLiteral("旧存档 %1 没能读完：%2").arg(e.path(), e.message()));
    } catch (const std::exception &e) {
        QMessageBox::warning(&context.window(), QStringLiteral("无法比较进度"),
                             messageNamingFile(chineseFirst(QString::fromUtf8(e.what())), path));
    }
}

} // namespace

void ProgressFeature::addMenuActions(FeatureContext &context, QMenu &menu)
{
    QAction *action = menu.addAction(QStringLiteral("与旧存档比较进度…"));
    action->setObjectName(QStringLiteral("compareProgressAction"));
    action->setEnabled(context.table().rowCount() > 0);
    QObject::connect(action, &QAction::triggered, &context, [&context] { compareWithEarlierSave(context); });
}

} // namespace kestrel::additions
