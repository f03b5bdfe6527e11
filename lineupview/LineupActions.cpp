// "相似球员…", "球队最佳阵容…", "国家队最佳阵容…" and "俱乐部一览…" in the grid's context menu.
// The windows read the main table while they are open, so they are window-modal on it.
#include "LineupActions.h"

#include "ClubsDialog.h"
#include "LineupDialog.h"
#include "scoutingview/ScoutingActions.h"
#include "similarview/SimilarDialog.h"

#include <QLabel>
#include <QMenu>

namespace kestrel::lineupactions {

namespace {

// The table row of grid record `record` (-1: the selected one); -1 when there is none.
int selectedRow(FeatureContext &context, int record)
{
    // A negative record means the grid's current one. The range check then rejects anything
    // outside 0..recordCount-1, so no selection, an empty grid or a stale record all give -1
    // before rowAt is called.
    if (record < 0)
        record = context.currentRecord();
    if (record < 0 || record >= context.table().recordCount())
        return -1;
    // Records follow the grid's order, and rowAt turns one into the table row that the dialogs
    // take.
    return context.table().rowAt(record);
}

// Every opener ends here. The object name lets tests find the window, and WA_DeleteOnClose frees
// it as soon as it closes rather than when its parent goes. Window modality blocks the main
// window, whose table the dialog reads. show() returns at once, so callers get the dialog while it
// is open.
template<typename Dialog>
Dialog *present(Dialog *dialog, const QString &name)
{
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

// The pool is the rows lineup::rowsNamed gives for the selected row's text in poolField, and the
// title is that text plus the suffix, e.g. a club's name followed by " 最佳阵容".
views::LineupDialog *openLineup(FeatureContext &context, int record, int poolField, const QString &suffix)
{
    const int row = selectedRow(context, record);
    if (row < 0)
        return nullptr;
    const QString name = context.table().textValue(row, poolField);
    if (poolField == field::Club && name == u"None")
        return nullptr;   // players without a club are no team
    auto *dialog = new views::LineupDialog(context.table(), lineup::rowsNamed(context.table(), poolField, name),
                                           name + suffix, &context.window());
    return present(dialog, QStringLiteral("LineupDialog"));
}

} // namespace

views::SimilarDialog *openSimilar(FeatureContext &context, int record)
{
    const int row = selectedRow(context, record);
    if (row < 0)
        return nullptr;
    auto *dialog = new views::SimilarDialog(context.table(), row, &context.window());
    // The context is the receiver, so Qt drops this slot when either the dialog or the context is
    // destroyed. The captured dialog is the sender and is therefore alive whenever the lambda
    // runs.
    QObject::connect(dialog, &views::SimilarDialog::compareRequested, &context, [&context, dialog](int row) {
        const QString reason = scouting::cannotAddRowsReason(context, {row}, 1);
        // An empty reason means the row may be added. If addRowToComparison still fails, the label
        // is set to that empty reason.
        if (reason.isEmpty() && scouting::addRowToComparison(context, row))
            dialog->resultText->setText(QStringLiteral("已加入对比"));
        else
            dialog->resultText->setText(reason);
    });
    return present(dialog, QStringLiteral("SimilarDialog"));
}

views::LineupDialog *openClubLineup(FeatureContext &context, int record)
{
    return openLineup(context, record, field::Club, QStringLiteral(" 最佳阵容"));
}

views::LineupDialog *openNationLineup(FeatureContext &context, int record)
{
    return openLineup(context, record, field::Nation, QStringLiteral(" 国家队最佳阵容"));
}

views::ClubsDialog *openClubs(FeatureContext &context)
{
    // A table without rows has no clubs to list, and the menu entry is disabled in the same case.
    if (context.table().rowCount() == 0)
        return nullptr;
    return present(new views::ClubsDialog(context.table(), &context.window()), QStringLiteral("ClubsDialog"));
}

void LineupFeature::addMenuActions(FeatureContext &context, QMenu &menu)
{
    const bool hasRecord = context.table().recordCount() > 0;
    const int row = selectedRow(context, -1);
    // The same "None" test that openLineup applies, so the club entry is enabled only when a
    // selected player has a club.
    const bool hasClub = row >= 0 && context.table().textView(row, field::Club) != u"None";
    struct Entry
    {
        const char *text, *name;
        bool enabled;
        std::function<void()> run;
    };
    // Each enabled state is worked out once, when the menu is built. Each run uses the default
    // record -1, so it acts on the grid's selection at the moment it is triggered.
    const Entry entries[] = {
        {"相似球员…", "similarAction", hasRecord, [&context] { openSimilar(context); }},
        {"球队最佳阵容…", "clubLineupAction", hasClub, [&context] { openClubLineup(context); }},
        {"国家队最佳阵容…", "nationLineupAction", hasRecord, [&context] { openNationLineup(context); }},
        {"俱乐部一览…", "clubsAction", context.table().rowCount() > 0, [&context] { openClubs(context); }},
    };
    menu.addSeparator();
    for (const Entry &e : entries) {
        QAction *action = menu.addAction(QString::fromUtf8(e.text));
        action->setObjectName(QString::fromLatin1(e.name));
        action->setEnabled(e.enabled);
        // Connected with the context as receiver, so the actions stop working once it is gone.
        // Each run lambda captures the context by reference and is copied into its connection, so
        // it does not depend on the local array.
        QObject::connect(action, &QAction::triggered, &context, e.run);
    }
}

} // namespace kestrel::lineupactions
