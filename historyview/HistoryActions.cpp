/*
 * Connects the career window to the main window through two entry points: a button added to each
 * profile dialog and an action in the grid's context menu. Both end in openHistory, which by
 * default loads the folder of the shown save. careerFolder decides whether the feature can be
 * used, and an empty result disables both entry points. openHistory creates the window, deletes it
 * again if the load fails or is cancelled, and shows it otherwise.
 */
#include "HistoryActions.h"

#include "HistoryWindow.h"
#include "scoutingview/ProfileDialog.h"

#include <QFileInfo>
#include <QMenu>

namespace kestrel::historyview {

namespace {

// "生涯历程…" on every profile opened over the window: the career of the player it shows.
class CareerButton : public dialogs::ProfileExtension
{
public:
    CareerButton(FeatureContext &context, QObject *parent) : dialogs::ProfileExtension(parent), m_context(context) {}

    void extend(dialogs::ProfileDialog &dialog) override
    {
        QPushButton *button = dialog.addButton(QStringLiteral("生涯历程…"));
        button->setObjectName(QStringLiteral("careerHistoryButton"));
        // The folder is checked once, when the dialog is extended, not when the button is clicked.
        button->setEnabled(!careerFolder(m_context).isEmpty());
        FeatureContext &context = m_context;
        // The dialog is the connection's context, so the lambda, which holds references to it and
        // to the context, never runs after the dialog is gone.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&context, &dialog] {
            // Nothing opens unless the dialog is on a non-negative record.
            if (dialog.record() >= 0)
                openHistory(context, dialog.profile().uid, {}, &dialog);
        });
    }

private:
    FeatureContext &m_context;
};

} // namespace

QString careerFolder(const FeatureContext &context)
{
    const QString path = context.shownSave().path;
    if (path.isEmpty() || path == u"-")
        return {};
    return QFileInfo(path).absolutePath();
}

HistoryWindow *openHistory(FeatureContext &context, qint64 uid, QStringList paths, QWidget *busy)
{
    if (paths.isEmpty()) {
        const QString folder = careerFolder(context);
        if (folder.isEmpty())
            return nullptr;
        paths << folder;
    }
    // The hook asks the context for its protected saves each time it is called, not once here. The
    // window's parent is the main window.
    auto *window = new HistoryWindow([&context] { return context.protectedSaves(); }, &context.window());
    if (!window->load(paths, uid, busy ? busy : &context.window())) {
        // The window was never shown, so it is deleted here rather than closed.
        delete window;
        return nullptr;
    }
    window->show();
    return window;
}

HistoryWindow *openHistoryOfRecord(FeatureContext &context, int record)
{
    if (record < 0)
        record = context.currentRecord();
    const PlayerTable &table = context.table();
    if (record < 0 || record >= table.recordCount())
        return nullptr;
    // Records are the grid's visible order; rowAt maps one to the table row that holds the UID.
    return openHistory(context, table.intValue(table.rowAt(record), field::UID));
}

void HistoryFeature::install(FeatureContext &context)
{
    // Owned by the main window through its Qt parent; nothing here keeps the pointer.
    new CareerButton(context, &context.window());
}

void HistoryFeature::addMenuActions(FeatureContext &context, QMenu &menu)
{
    const int record = context.currentRecord();
    QAction *action = menu.addAction(QStringLiteral("生涯历程…"));
    action->setObjectName(QStringLiteral("careerHistoryAction"));
    // Disabled when no record is current or no folder can be taken from the shown save.
    action->setEnabled(record >= 0 && record < context.table().recordCount() && !careerFolder(context).isEmpty());
    action->setToolTip(QStringLiteral("这名球员在本存档所在文件夹的各个存档中的历程"));
    // The record is captured when the menu is built, so the action opens that player even if the
    // current record moves afterwards.
    QObject::connect(action, &QAction::triggered, &context, [&context, record] { openHistoryOfRecord(context, record); });
}

} // namespace kestrel::historyview
