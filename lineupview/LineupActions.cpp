// "相似球员…", "球队最佳阵容…", "国家队最佳阵容…" and "俱乐部一览…" in the grid's context menu.
// The windows read the main table while they are open, so they are window-modal on it.
#include "LineupActions.h"

#include "ExportActions.h"
#include "GridMenu.h"
#include "ScoutingActions.h"
#include "TestAndroidunt.h"
#include "lineupview/ClubsDialog.h"
#include "lineupview/LineupDialog.h"
#include "similarview/SimilarDialog.h"

#include <QMenu>

namespace kestrel::lineupactions {

// The table row of grid record `record` (-1: the selected one); -1 when there is none.
int selectedRow(TForm1 &form, int record)
{
    if (record < 0) {
        const QModelIndex index = form.Grid1->currentIndex();
        record = index.isValid() ? index.row() : form.FDMemTable1.recNo() - 1;
    }
    if (record < 0 || record >= form.FDMemTable1.recordCount())
        return -1;
    return form.FDMemTable1.rowAt(record);
}

namespace {

template<typename Dialog>
Dialog *present(Dialog *dialog, const QString &name)
{
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

views::LineupDialog *openLineup(TForm1 &form, int record, int poolField, const QString &suffix)
{
    const int row = selectedRow(form, record);
    if (row < 0)
        return nullptr;
    const QString name = form.FDMemTable1.textValue(row, poolField);
    if (poolField == field::Club && name == u"None")
        return nullptr;   // players without a club are no team
    auto *dialog = new views::LineupDialog(form.FDMemTable1, lineup::rowsNamed(form.FDMemTable1, poolField, name),
                                           name + suffix, &form);
    return present(dialog, QStringLiteral("LineupDialog"));
}

} // namespace

views::SimilarDialog *openSimilar(TForm1 &form, int record)
{
    const int row = selectedRow(form, record);
    if (row < 0)
        return nullptr;
    auto *dialog = new views::SimilarDialog(form.FDMemTable1, row, &form);
    QObject::connect(dialog, &views::SimilarDialog::compareRequested, &form, [&form, dialog](int row) {
        const QString reason = scouting::cannotAddRowsReason(form, {row}, 1);
        if (reason.isEmpty() && scouting::addRowToComparison(form, row))
            dialog->resultText->setText(QStringLiteral("已加入对比"));
        else
            dialog->resultText->setText(reason);
    });
    return present(dialog, QStringLiteral("SimilarDialog"));
}

views::LineupDialog *openClubLineup(TForm1 &form, int record)
{
    return openLineup(form, record, field::Club, QStringLiteral(" 最佳阵容"));
}

views::LineupDialog *openNationLineup(TForm1 &form, int record)
{
    return openLineup(form, record, field::Nation, QStringLiteral(" 国家队最佳阵容"));
}

views::ClubsDialog *openClubs(TForm1 &form)
{
    if (form.FDMemTable1.rowCount() == 0)
        return nullptr;
    return present(new views::ClubsDialog(form.FDMemTable1, &form), QStringLiteral("ClubsDialog"));
}

} // namespace kestrel::lineupactions

namespace kestrel::additions {

using lineupactions::selectedRow;

void addLineupActions(TForm1 &form, QMenu &menu)
{
    using namespace lineupactions;
    const bool hasRecord = form.FDMemTable1.recordCount() > 0;
    const int row = selectedRow(form, -1);
    const bool hasClub = row >= 0 && form.FDMemTable1.textView(row, field::Club) != u"None";
    struct Entry
    {
        const char *text, *name;
        bool enabled;
        std::function<void()> run;
    };
    const Entry entries[] = {
        {"相似球员…", "similarAction", hasRecord, [&form] { openSimilar(form); }},
        {"球队最佳阵容…", "clubLineupAction", hasClub, [&form] { openClubLineup(form); }},
        {"国家队最佳阵容…", "nationLineupAction", hasRecord, [&form] { openNationLineup(form); }},
        {"俱乐部一览…", "clubsAction", form.FDMemTable1.rowCount() > 0, [&form] { openClubs(form); }},
    };
    menu.addSeparator();
    for (const Entry &e : entries) {
        QAction *action = menu.addAction(QString::fromUtf8(e.text));
        action->setObjectName(QString::fromLatin1(e.name));
        action->setEnabled(e.enabled);
        QObject::connect(action, &QAction::triggered, &form, e.run);
    }
}

} // namespace kestrel::additions
