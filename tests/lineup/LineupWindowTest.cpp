// The similarity, best-eleven and clubs windows driven through the main window (offscreen): the
// context menu's entries, each window's contents, its controls and its exports (long work that
// 取消 stops without a file).
#include "LongWorkDriver.h"
#include "OffscreenWindow.h"
#include "TestSaves.h"
#include "export/Exporters.h"
#include "exportview/ExportActions.h"
#include "lineupview/ClubsDialog.h"
#include "lineupview/LineupActions.h"
#include "lineupview/LineupDialog.h"
#include "scoutingview/ProfileDialog.h"
#include "scoutingview/ScoutingActions.h"
#include "similarview/SimilarDialog.h"
#include "windowkit/LongWork.h"
#include "windowkit/Notice.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;
using namespace kestrel;

namespace {

// Fourteen players of two clubs and two nations (support::fourteenPlayers): UIDs 1..4 born 2005
// (age 18), the rest 2000.
sg::SaveRecipe recipe() { return support::fourteenPlayers(); }

// A window's export as the test drives it: the window opened, its export, the widget its notices go over.
struct ExportingWindow
{
    QWidget *window = nullptr;
    std::function<WorkEnd(const QString &)> exportTo;
    QWidget *noticeOver = nullptr;
};
using OpenExporting = std::function<ExportingWindow(FeatureContext &)>;

template<typename Dialog>
ExportingWindow exporting(Dialog *dialog, QWidget *noticeOver)
{
    return {dialog, [dialog](const QString &path) { return dialog->exportTo(path); }, noticeOver};
}

} // namespace

Q_DECLARE_METATYPE(OpenExporting)

class LineupWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void contextMenuHasTheFourEntries();
    void similarPlayersWindow();
    void clubAndNationElevens();
    void clubsTable();
    void aStoppedExportLeavesNoFile_data();
    void aStoppedExportLeavesNoFile();

private:
    support::OffscreenWindow m_window;
};

void LineupWindowTest::init()
{
    m_window.open(u"a.sav"_s, sg::writeSave(recipe()));
    m_window.load(u"a.sav"_s);
    QCOMPARE(m_window->FDMemTable1.rowCount(), 14);
}

void LineupWindowTest::cleanup()
{
    m_window.close();
}

void LineupWindowTest::contextMenuHasTheFourEntries()
{
    QMenu menu;
    m_window->windowFeatures().find<kestrel::lineupactions::LineupFeature>()->addMenuActions(m_window->featureContext(), menu);
    QStringList texts;
    for (QAction *a : menu.actions()) {
        if (a->isSeparator())
            continue;
        texts << a->text();
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    }
    QCOMPARE(texts, (QStringList{u"相似球员…"_s, u"球队最佳阵容…"_s, u"国家队最佳阵容…"_s, u"俱乐部一览…"_s}));
    // Triggering the entry opens the window on the selected row.
    m_window->Grid1->setCurrentIndex(m_window->BindSourceDB1->index(2, 1));
    menu.actions()[1]->trigger();
    auto *similar = m_window->findChild<views::SimilarDialog *>();
    QVERIFY(similar);
    QVERIFY(similar->windowTitle().contains(u"First2 Last2"_s));
    QVERIFY(similar->isModal() || similar->windowModality() == Qt::WindowModal);
    similar->close();
    // A player without a club has no club eleven.
    m_window->Grid1->setCurrentIndex(m_window->BindSourceDB1->index(13, 1));
    QMenu forFreeAgent;
    m_window->windowFeatures().find<kestrel::lineupactions::LineupFeature>()->addMenuActions(m_window->featureContext(), forFreeAgent);
    QVERIFY(!forFreeAgent.findChild<QAction *>(u"clubLineupAction"_s)->isEnabled());
    QVERIFY(forFreeAgent.findChild<QAction *>(u"nationLineupAction"_s)->isEnabled());
    QVERIFY(!lineupactions::openClubLineup(m_window->featureContext(), 13));
}

void LineupWindowTest::similarPlayersWindow()
{
    TForm1 &w = *m_window;
    auto *dialog = lineupactions::openSimilar(w.featureContext(), 0);   // UID 1
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->grid->rowCount(), 13);           // everyone else
    for (QWidget *control : std::initializer_list<QWidget *>{dialog->basisBox, dialog->filterEdit, dialog->applyButton,
                                                             dialog->profileButton, dialog->compareButton,
                                                             dialog->exportButton, dialog->grid})
        QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
    // Ranked by similarity, shown with one decimal; nobody is the player himself.
    double previous = 101;
    for (int r = 0; r < dialog->grid->rowCount(); ++r) {
        const QString text = dialog->grid->item(r, 6)->text();
        QCOMPARE(text.section(u'.', 1).size(), 1);
        QVERIFY(text.toDouble() <= previous);
        previous = text.toDouble();
        QVERIFY(dialog->grid->item(r, 0)->text() != u"First0 Last0"_s);
    }
    QVERIFY(!dialog->grid->item(0, 8)->text().isEmpty() || !dialog->grid->item(0, 9)->text().isEmpty());

    // The candidate filter: the young ones only; a bad filter keeps the list and says why.
    dialog->filterEdit->setText(u"Age <= 20"_s);
    QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
    QCOMPARE(dialog->grid->rowCount(), 3);             // UIDs 2..4
    dialog->filterEdit->setText(u"Age <="_s);
    QVERIFY(!dialog->runQuery());
    QCOMPARE(dialog->grid->rowCount(), 3);
    QVERIFY(dialog->resultText->text().startsWith(u"筛选有误"_s));
    dialog->filterEdit->clear();
    dialog->basisBox->setCurrentIndex(1);              // position ratings
    QCOMPARE(dialog->grid->rowCount(), 13);

    // Add to comparison, a profile, an export; never over the loaded save.
    dialog->grid->selectRow(0);
    const int uid = dialog->results().intValue(0, field::UID);
    QTest::mouseClick(dialog->compareButton, Qt::LeftButton);
    const auto &compared = scouting::ScoutingState::of(w.featureContext()).compared.uids();
    QVERIFY(std::find(compared.begin(), compared.end(), uid) != compared.end());
    QCOMPARE(dialog->resultText->text(), u"已加入对比"_s);
    QTest::mouseClick(dialog->compareButton, Qt::LeftButton);   // the grid's own wording says why not
    QCOMPARE(dialog->resultText->text(), u"已在对比中"_s);
    QCOMPARE(compared.size(), size_t(1));
    auto *profile = qobject_cast<dialogs::ProfileDialog *>(dialog->openProfile(0));
    QVERIFY(profile);
    QCOMPARE(profile->profile().uid, uid);
    profile->close();
    const QString csv = m_window.filePath(u"similar.csv"_s);
    dialog->exportTo(csv);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // For a spreadsheet, as the grid's own CSV: a byte-order mark first.
    QVERIFY(f.readLine().startsWith("\xEF\xBB\xBFName,Age,Club,Position,CA,PA,Similarity,Distance,Above,Below"));
    QVERIFY_THROWS_EXCEPTION(ExportError, dialog->exportTo(m_window.filePath(u"a.sav"_s)));
    dialog->close();
}

void LineupWindowTest::clubAndNationElevens()
{
    TForm1 &w = *m_window;
    auto *club = lineupactions::openClubLineup(w.featureContext(), 0);   // UID 1 of Club One: nine players
    QVERIFY(club);
    QVERIFY(QTest::qWaitForWindowExposed(club));
    QVERIFY(club->windowTitle().contains(u"Club One"_s));
    QCOMPARE(int(club->lineup().eleven.size()), 9);
    QCOMPARE(club->pitch->slotTexts().size(), 9);
    QVERIFY(club->pitch->slotTexts().first().contains(u"\n"_s));
    QVERIFY(club->totalText->text().contains(lineup::scoreText(club->lineup().total())));
    QCOMPARE(club->benchGrid->rowCount(), 0);
    QCOMPARE(club->depthGrid->rowCount(), 11);
    for (QWidget *control : std::initializer_list<QWidget *>{club->formationBox, club->pitch, club->benchGrid,
                                                             club->depthGrid, club->pictureButton, club->exportButton})
        QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
    club->formationBox->setCurrentIndex(1);
    QCOMPARE(club->lineup().formation.name, u"4-3-3"_s);
    QVERIFY(club->totalText->text().startsWith(u"4-3-3"_s));

    const QString png = m_window.filePath(u"xi.png"_s);
    club->savePicture(png);
    QImage picture(png);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), club->pitch->size());
    const QString xlsx = m_window.filePath(u"xi.xlsx"_s);
    club->exportTo(xlsx);
    QFile f(xlsx);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(2), QByteArray("PK"));
    QVERIFY_THROWS_EXCEPTION(ExportError, club->savePicture(m_window.filePath(u"a.sav"_s)));
    club->close();

    auto *nation = lineupactions::openNationLineup(w.featureContext(), 1);   // UID 2: 日本, seven players
    QVERIFY(nation);
    QVERIFY(nation->windowTitle().contains(u"日本"_s));
    QCOMPARE(int(nation->lineup().eleven.size()), 7);
    for (const lineup::Pick &p : nation->lineup().eleven)
        QCOMPARE(w.FDMemTable1.textValue(p.row, field::Nation), u"日本"_s);
    nation->close();
}

void LineupWindowTest::clubsTable()
{
    TForm1 &w = *m_window;
    auto *dialog = lineupactions::openClubs(w.featureContext());
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->grid->rowCount(), 2);
    QCOMPARE(dialog->grid->item(0, 0)->text(), u"Club One"_s);   // the higher total first
    QCOMPARE(dialog->grid->item(0, 1)->text(), u"9"_s);
    QCOMPARE(dialog->grid->item(0, 5)->text(), u"First0 Last0"_s);   // the best under-21 by PA
    // A click on 球员数 sorts by the number: Club Two (4) first ascending.
    dialog->grid->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(dialog->clubAt(0), u"Club Two"_s);
    auto *lineup = dialog->openClub(0);
    QVERIFY(lineup);
    QVERIFY(lineup->windowTitle().contains(u"Club Two"_s));
    QCOMPARE(int(lineup->lineup().eleven.size()), 4);
    lineup->close();
    const QString csv = m_window.filePath(u"clubs.csv"_s);
    dialog->exportTo(csv);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readLine().trimmed(), QByteArray("\xEF\xBB\xBF" "Club,Players,MeanAge,MeanCA,Eleven,BestU21,BestU21PA"));
    QVERIFY(f.readLine().startsWith("Club Two,4,"));   // in the grid's order
    dialog->close();
}

void LineupWindowTest::aStoppedExportLeavesNoFile_data()
{
    QTest::addColumn<OpenExporting>("open");
    QTest::addColumn<QString>("name");
    const OpenExporting similar = [](FeatureContext &context) {
        auto *d = lineupactions::openSimilar(context, 0);
        return d ? exporting(d, d->grid) : ExportingWindow{};
    };
    const OpenExporting eleven = [](FeatureContext &context) {
        auto *d = lineupactions::openClubLineup(context, 0);
        return d ? exporting(d, d) : ExportingWindow{};
    };
    const OpenExporting clubs = [](FeatureContext &context) {
        auto *d = lineupactions::openClubs(context);
        return d ? exporting(d, d->grid) : ExportingWindow{};
    };
    for (const char *extension : {"csv", "xlsx"}) {
        QTest::addRow("similar %s", extension) << similar << u"similar."_s + QLatin1String(extension);
        QTest::addRow("eleven %s", extension) << eleven << u"eleven."_s + QLatin1String(extension);
        QTest::addRow("clubs %s", extension) << clubs << u"clubs."_s + QLatin1String(extension);
    }
}

// Each window's export is long work: 取消 after its first record leaves no new file, a file that
// was there byte for byte, no leftovers, and says so; not stopped, the same export writes.
void LineupWindowTest::aStoppedExportLeavesNoFile()
{
    QFETCH(OpenExporting, open);
    QFETCH(QString, name);
    const ExportingWindow w = open(m_window->featureContext());
    QVERIFY(w.window && w.exportTo && w.noticeOver);
    const QString kept = m_window.filePath(u"kept-"_s + name), fresh = m_window.filePath(name);
    const QByteArray old = "the file that was there\n";
    QVERIFY(sg::writeFile(kept, old));
    const QStringList files = QDir(m_window.path()).entryList(QDir::Files | QDir::Hidden);

    for (const QString &target : {kept, fresh}) {
        support::LongWorkDriver driver;
        driver.cancelAtRecord = 1;
        const LongWorkTimingScope scope(driver.timing());
        QCOMPARE(w.exportTo(target), WorkEnd::Cancelled);
        QCOMPARE(driver.lastRecordWritten(), 1);   // no record after the one 取消 came at
        QLabel *notice = additions::windowNotice(*w.noticeOver);
        QVERIFY(notice && !notice->isHidden());
        QCOMPARE(notice->text(), u"已取消：没有导出 "_s + target);
        QVERIFY(w.window->isEnabled());
        QVERIFY(!longWorkRunning());
    }
    QCOMPARE(support::readFile(kept), old);
    QCOMPARE(QDir(m_window.path()).entryList(QDir::Files | QDir::Hidden), files);   // nothing new, no leftovers
    QVERIFY(m_window.errors().isEmpty());

    QCOMPARE(w.exportTo(kept), WorkEnd::Done);
    QVERIFY(support::readFile(kept) != old);
    w.window->close();
}

QTEST_MAIN(LineupWindowTest)
#include "LineupWindowTest.moc"
