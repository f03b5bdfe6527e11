// kestrel-screenshots DIR SAVE OUT: starts the window in DIR, opens SAVE through the file browser
// and the confirm button, and writes a picture of every tab into OUT. Used by scripts/screenshots
// for the README; the window itself takes no arguments.
#include "TestAndroidunt.h"
#include "WindowKeys.h"
#include "export/WriteTable.h"
#include "exportview/WriteReporting.h"
#include "historyview/HistoryWindow.h"
#include "keepview/KeepFeature.h"
#include "keepview/ShortlistWindow.h"
#include "lineupview/ClubsDialog.h"
#include "lineupview/LineupActions.h"
#include "lineupview/LineupDialog.h"
#include "progressview/ProgressWindow.h"
#include "scouting/FreeFilter.h"
#include "scoutingview/ComparisonDialog.h"
#include "scoutingview/FreeFilterDialog.h"
#include "scoutingview/ProfileDialog.h"
#include "scoutingview/ScoutingActions.h"
#include "similarview/SimilarDialog.h"
#include "windowkit/LongWork.h"
#include "windowkit/Translations.h"
#include <QLineEdit>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Every picture goes out through export's door like any other file.
bool writePicture(QWidget &widget, const QString &path)
{
    try {
        kestrel::writeFile(path, kestrel::dialogs::pngBytes(widget.grab().toImage()), kestrel::ProtectedSaves::current());
        return true;
    } catch (const kestrel::ExportError &) {
        return false;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kestrel::installChineseTranslations(app);
    QTextStream err(stderr);
    if (argc != 4) {
        err << "usage: kestrel-screenshots DIR SAVE OUT\n";
        return 2;
    }
    const QString outDir = QDir(QString::fromLocal8Bit(argv[3])).absolutePath();
    // What the window keeps (recent saves, the shortlist) goes to a config folder of its own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        err << "cannot enter " << argv[1] << "\n";
        return 1;
    }
    TForm1 window;
    window.show();
    settle();

    const QList<QListWidgetItem *> found = window.LVList->findItems(QString::fromLocal8Bit(argv[2]), Qt::MatchExactly);
    if (found.isEmpty()) {
        err << "no " << argv[2] << " in " << argv[1] << "\n";
        return 1;
    }
    window.LVList->setCurrentItem(found.first());
    emit window.LVList->itemClicked(found.first());
    settle();
    const QStringList names{QStringLiteral("tab1-open"), QStringLiteral("tab2-players"), QStringLiteral("tab3-filter"),
                            QStringLiteral("tab4-columns"), QStringLiteral("tab5-about")};
    auto shoot = [&](int tab) {
        window.TabControl1->setCurrentIndex(tab);
        settle();
        const QString path = outDir + u'/' + names[tab] + QStringLiteral(".png");
        if (!writePicture(window, path)) {
            err << "cannot write " << path << "\n";
            return false;
        }
        return true;
    };
    if (!shoot(0))
        return 1;
    emit window.ROK->clicked();
    settle();
    if (window.FDMemTable1.rowCount() == 0) {
        err << "the save did not load\n";
        return 1;
    }
    for (int tab = 1; tab < 5; ++tab)
        if (!shoot(tab))
            return 1;

    // The scouting dialogs: the free filter with the ready example for young left-footed
    // centre-backs, the profile of the best player, and the two best compared.
    window.TabControl1->setCurrentWidget(window.TabItem2);
    auto save = [&](QWidget *dialog, const QString &name) {
        settle();
        const QString path = outDir + u'/' + name + QStringLiteral(".png");
        if (!writePicture(*dialog, path)) {
            err << "cannot write " << path << "\n";
            return false;
        }
        return true;
    };
    auto *filter = kestrel::scouting::openFreeFilter(window.featureContext());
    filter->edit()->setText(kestrel::scouting::exampleFilters().front().expression);
    if (!save(filter, QStringLiteral("free-filter")))
        return 1;
    filter->reject();
    auto *profile = kestrel::scouting::openProfile(window.featureContext(), 0);
    if (!profile || !save(profile, QStringLiteral("profile")))
        return 1;
    profile->close();
    kestrel::scouting::addToComparison(window.featureContext(), 0);
    kestrel::scouting::addToComparison(window.featureContext(), 1);
    kestrel::scouting::addToComparison(window.featureContext(), 2);
    auto *comparison = kestrel::scouting::openComparison(window.featureContext());
    if (!comparison || !save(comparison, QStringLiteral("comparison")))
        return 1;
    comparison->close();
    // The empty result: a free filter that finds nobody, told over the grid with the filters in
    // force and shown on the result strip.
    window.setFreeFilter(QStringLiteral("Age <= 17 and CA >= 185"));
    if (window.FDMemTable1.recordCount() > 0)
        window.setFreeFilter(QStringLiteral("Age <= 17 and CA >= 185 and PA > 200"));
    window.TabControl1->setCurrentWidget(window.TabItem2);
    if (!save(&window, QStringLiteral("empty-result")))
        return 1;
    window.clearFreeFilter();
    // The find bar (Ctrl+K) narrowing the grid to the names a pinyin finds, as it is typed.
    window.FindBar1->openBar();
    window.FindBar1->edit()->setText(QStringLiteral("wang"));
    if (!save(&window, QStringLiteral("find")))
        return 1;
    window.FindBar1->closeBar();
    // Players like the best one (young candidates), his club's best eleven, the clubs table:
    // written through export/ as the windows' own pictures are.
    auto shootThrough = [&](QWidget *dialog, const QString &name) {
        settle();
        try {
            kestrel::views::savePicture(*dialog, outDir + u'/' + name + QStringLiteral(".png"));
        } catch (const std::exception &e) {
            err << "cannot write " << name << ": " << e.what() << "\n";
            return false;
        }
        return true;
    };
    auto *similar = kestrel::lineupactions::openSimilar(window.featureContext(), 0);
    if (!similar)
        return 1;
    similar->filterEdit->setText(QStringLiteral("Age <= 23"));
    similar->runQuery();
    if (!shootThrough(similar, QStringLiteral("similar")))
        return 1;
    similar->close();
    // The best eleven of the club of the first listed player who has one.
    int clubRecord = 0;
    while (clubRecord + 1 < window.FDMemTable1.recordCount()
           && window.FDMemTable1.textView(window.FDMemTable1.rowAt(clubRecord), kestrel::field::Club) == u"None")
        ++clubRecord;
    auto *eleven = kestrel::lineupactions::openClubLineup(window.featureContext(), clubRecord);
    if (!eleven || !shootThrough(eleven, QStringLiteral("lineup")))
        return 1;
    eleven->close();
    auto *clubs = kestrel::lineupactions::openClubs(window.featureContext());
    if (!clubs || !shootThrough(clubs, QStringLiteral("clubs")))
        return 1;
    clubs->close();
    // The progress window from SAVE to the same career a season on, when DIR holds it
    // (demo-next-season.sav): young risers, biggest rise in CA first.
    const QString next = QStringLiteral("demo-next-season.sav");
    if (QFile::exists(next)) {
        kestrel::progress::LoadedSave later = kestrel::progress::loadSave(next);
        auto *progress = new kestrel::ProgressWindow(kestrel::progress::buildProgress(
            window.FDMemTable1, testAndroidunt().save.gameDate, *later.table, later.gameDate));
        progress->resize(1200, 640);
        progress->filterEdit->setText(QStringLiteral("dCA >= 10 and Age <= 21"));
        progress->applyFilter();
        progress->show();
        settle();
        if (!writePicture(*progress, outDir + QStringLiteral("/progress.png"))) {
            err << "cannot write the progress picture\n";
            return 1;
        }
        delete progress;
    }
    // The progress dialog of a load of SAVE, at once rather than after half a second, caught
    // past half of its rows.
    {
        bool shot = false;
        kestrel::LongWorkTiming timing;
        timing.showAfter = 0;
        timing.refreshEvery = 0;   // every step shown: the picture has the step it was taken at
        timing.stepped = [&](const QString &phase, qint64 done, qint64 total) {
            QWidget *dialog = kestrel::longWorkDialog();
            if (shot || !dialog || phase != QStringLiteral("检查球员") || done * 2 < total)
                return;
            shot = true;
            settle();
            if (!writePicture(*dialog, outDir + QStringLiteral("/progress-dialog.png")))
                err << "cannot write the progress dialog's picture\n";
        };
        const kestrel::LongWorkTimingScope scope(timing);
        window.ROKClick(nullptr);
        if (!shot) {
            err << "the load showed no progress dialog past half of its rows\n";
            return 1;
        }
    }
    // The career window over SAVE and the seasons of its career in DIR (STEM-yyyy-MM-dd.sav, as
    // savegen career names them): the first of the 进步榜 who changed club, else its first.
    {
        const QString save = QString::fromLocal8Bit(argv[2]);
        const QString stem = QFileInfo(save).completeBaseName();
        QStringList career{save};
        for (const QFileInfo &f : QDir(QStringLiteral(".")).entryInfoList({stem + QStringLiteral("-*.sav")}, QDir::Files, QDir::Name))
            if (QDate::fromString(f.completeBaseName().mid(stem.size() + 1), Qt::ISODate).isValid())
                career << f.fileName();
        auto *history = new kestrel::historyview::HistoryWindow([] { return kestrel::ProtectedSaves::current(); });
        if (!history->load(career)) {
            err << "the career of " << save << " did not load\n";
            return 1;
        }
        const kestrel::PlayerTable &ranking = *history->ranking();
        qint64 shown = -1;
        for (int r = 0; r < ranking.recordCount() && shown < 0; ++r) {
            const qint64 uid = ranking.intValue(ranking.rowAt(r), kestrel::history::sfield::UID);
            if (history->showPlayer(uid) && !history->chartData().changes.empty())
                shown = uid;
        }
        if (shown < 0 && ranking.recordCount() > 0)
            history->showPlayer(ranking.intValue(ranking.rowAt(0), kestrel::history::sfield::UID));
        history->resize(1000, 720);
        history->show();
        settle();
        if (!writePicture(*history, outDir + QStringLiteral("/history.png"))) {
            err << "cannot write the career picture\n";
            return 1;
        }
        delete history;
    }
    // The shortlist: the ten best under 21 of SAVE marked there, seen a season on (the career's
    // next save in DIR, when it holds one).
    {
        auto &context = window.featureContext();
        auto *keep = window.windowFeatures().find<kestrel::keepview::KeepFeature>();
        window.setFreeFilter(QStringLiteral("Age <= 20"));
        std::vector<int> records;
        for (int r = 0; r < std::min(10, window.FDMemTable1.recordCount()); ++r)
            records.push_back(r);
        keep->addToShortlist(context, records);
        window.clearFreeFilter();
        const QString stem = QFileInfo(QString::fromLocal8Bit(argv[2])).completeBaseName();
        const QFileInfoList seasons = QDir(QStringLiteral(".")).entryInfoList({stem + QStringLiteral("-*.sav")}, QDir::Files, QDir::Name);
        if (!seasons.isEmpty()) {
            const QList<QListWidgetItem *> next = window.LVList->findItems(seasons.front().fileName(), Qt::MatchExactly);
            if (!next.isEmpty()) {
                emit window.LVList->itemClicked(next.first());
                emit window.ROK->clicked();
                settle();
            }
        }
        auto *list = keep->openShortlist(context);
        list->resize(900, 420);
        if (!save(list, QStringLiteral("shortlist")))
            return 1;
        list->close();
    }
    // F1: the version and every shortcut.
    {
        QDialog *keys = kestrel::additions::showShortcutsDialog(window);
        keys->resize(560, 520);
        if (!save(keys, QStringLiteral("shortcuts")))
            return 1;
        keys->close();
    }
    return 0;
}
