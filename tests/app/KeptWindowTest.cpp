// What the scout keeps, in the window: saved views (columns, sort, free filter, kept across a
// load), the shortlist against a later save (values, changes, absent players), its window's
// actions, the recent saves (order, cap, missing ones greyed, 清除列表, opening through the
// context's openSave) and a damaged kept file reported and set aside.
#include "OffscreenWindow.h"
#include "TestSaves.h"
#include "keep/RecentSaves.h"
#include "keep/Shortlist.h"
#include "keep/Views.h"
#include "keepview/KeepFeature.h"
#include "keepview/ShortlistWindow.h"
#include "scoutingview/ScoutingActions.h"
#include "search/ColumnChooser.h"
#include "search/GridModel.h"

#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kestrel;
namespace sg = kestrel::savegen;

namespace {

struct P
{
    // Fields fill in declaration order, so {2, 150, 160, 0, 2005} is UID 2, CA 150, PA 160, club
    // index 0, born 2005; entries without a fifth value take born 2000.
    int uid, ca, pa, club;   // club 0 or 1, -1: none
    int born = 2000;
};

// A save of `players` (names "Ann Lee", "Bo Ma", ... by UID), `years` x 365 days after 2022-01-01.
QByteArray saveOf(const std::vector<P> &players, quint8 years)
{
    // The ten strings go in pairs, first and second name, so each UID can draw its own pair from
    // the list.
    sg::SaveRecipe r = support::smallWorld({"Ann", "Lee", "Bo", "Ma", "Cy", "Xu", "Di", "Wu", "Ed", "Yi"},
                                           {"Club One", "Club Two"});
    // The game date is built from these days plus `years`; a.sav uses one year and b.sav two, so
    // b.sav reads as the later season.
    r.dateDays = 180;
    r.dateYears = years;
    for (size_t i = 0; i < players.size(); ++i) {
        const P &p = players[i];
        // UID n takes strings 2(n-1) and 2(n-1)+1, e.g. UID 3 takes "Cy" and "Xu", which is the
        // "Cy Xu" the shortlist window shows.
        r.firstNameIndex.push_back(2 * (p.uid - 1));
        r.secondNameIndex.push_back(2 * (p.uid - 1) + 1);
        // Every player gets the same position and feet values, so only CA, PA, club and birth year
        // set them apart in the grid.
        r.players.push_back(sg::Player{}.ca(quint16(p.ca)).pa(quint16(p.pa)).position(3, 15).feet(12, 12));
        // playerIndex points at the player pushed with the same i, so players and persons must be
        // appended together in this loop.
        r.persons.push_back(sg::Person{}.uid(p.uid).firstNameId(p.uid - 1).secondNameId(p.uid - 1)
                                .birth(quint16(p.born), 0).clubId(p.club).playerIndex(qint32(i)));
    }
    return sg::writeSave(r);
}

// Season one, and season two: UID 1 grew, UID 2 moved club and fell, UID 3 is gone.
const std::vector<P> kEarlier{{1, 120, 170, 0}, {2, 150, 160, 0, 2005}, {3, 140, 150, 1}, {4, 110, 190, 1, 2005}};
// Against kEarlier: UID 1 goes from CA 120 to 131 and PA 170 to 172 (+11, +2), UID 2 moves from
// club 0 to 1 and drops from 150 to 146 (-4), and UID 3 has no entry.
const std::vector<P> kLater{{1, 131, 172, 0}, {2, 146, 160, 1, 2005}, {4, 118, 188, 1, 2005}};

} // namespace

class KeptWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aViewAppliesColumnsSortAndFilterAndSurvivesALoad();
    void savedViewsAreKeptRenamedAndDeleted();
    void shortlistFollowsTheLoadedSave();
    void shortlistWindowActions();
    void recentSavesFromLoads();
    void recentMenuOpensThroughTheContext();
    void aDamagedKeptFileIsReportedAndSetAside();

private:
    // find is dereferenced without a check, so every test assumes the window registered a
    // KeepFeature.
    keepview::KeepFeature &feature() { return *m_window->windowFeatures().find<keepview::KeepFeature>(); }
    FeatureContext &context() { return m_window->featureContext(); }
    QStringList shownColumns() const;
    static QStringList menuTexts(const QMenu &menu);

    support::OffscreenWindow m_window;
};

void KeptWindowTest::init()
{
    // open only places a.sav; each test loads it itself, which is why recentSavesFromLoads still
    // finds no recent saves at its start.
    m_window.open(u"a.sav"_s, saveOf(kEarlier, 1));   // with a config folder of its own
    // Checked before any test writes, so views, shortlist and recent saves are written under the
    // temporary folder.
    QVERIFY(keep::keptFolder().startsWith(QDir::tempPath()));
    QString error;
    // b.sav is only written here, never loaded, so a test that wants the later season has to call
    // load on it.
    QVERIFY(sg::writeFile(m_window.filePath(u"b.sav"_s), saveOf(kLater, 2), &error));
}

void KeptWindowTest::cleanup()
{
    m_window.close();
}

QStringList KeptWindowTest::shownColumns() const
{
    QStringList names;
    // Walks the header in visual order and maps each position back to its logical index, so the
    // names come out in the order shown, which is the order a view's column list sets.
    const QHeaderView *header = m_window->Grid1->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            names << m_window->FDMemTable1.field(header->logicalIndex(visual)).name;
    return names;
}

QStringList KeptWindowTest::menuTexts(const QMenu &menu)
{
    QStringList texts;
    // Separators are skipped so that index 0 is the first entry a user sees, e.g. the save entry
    // in the views menu.
    for (const QAction *action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

void KeptWindowTest::aViewAppliesColumnsSortAndFilterAndSurvivesALoad()
{
    m_window.load(u"a.sav"_s);
    // PA descending: UID 4 (190), 1 (170), 2 (160), 3 (150).
    QCOMPARE(m_window.gridUids(), (QList<int>{4, 1, 2, 3}));   // by PA
    // Written straight to the kept file: "young" sets four columns, CA ascending and a free
    // filter; "all by CA" sets neither columns nor filter, only CA descending.
    keep::writeViews({{{u"young"_s, {u"PA"_s, u"Name"_s, u"Age"_s, u"传中"_s}, u"CA:A"_s, u"Age < 20"_s},
                       {u"all by CA"_s, {}, u"CA:D"_s, {}}}});

    QVERIFY(feature().applyView(context(), u"young"_s));
    QCOMPARE(shownColumns(), (QStringList{u"PA"_s, u"Name"_s, u"Age"_s, u"传中"_s}));
    // Only UIDs 2 and 4, born 2005, pass the filter; CA ascending puts 4 (110) before 2 (150).
    QCOMPARE(m_window.gridUids(), (QList<int>{4, 2}));   // under 20, by CA ascending
    QCOMPARE(context().freeFilter(), u"Age < 20"_s);
    // The column chooser keeps the view's columns: a load shows the same ones.
    QCOMPARE(ColumnChooser::itemTag(m_window->ListView1->item(17)), 0);   // 传中 shown
    // The Club field is not among the view's columns, so its chooser item reads the other tag.
    QCOMPARE(ColumnChooser::itemTag(m_window->ListView1->item(kestrel::field::Club)), 1);
    // Loading b.sav must keep the view's columns, because the chooser holds them across the load.
    m_window.load(u"b.sav"_s);
    QCOMPARE(shownColumns(), (QStringList{u"PA"_s, u"Name"_s, u"Age"_s, u"传中"_s}));

    // Without columns or a filter, a view keeps the columns and clears the free filter.
    QVERIFY(feature().applyView(context(), u"all by CA"_s));
    QCOMPARE(context().freeFilter(), QString());
    // b.sav by CA descending: UID 2 (146), 1 (131), 4 (118); UID 3 is not in that save.
    QCOMPARE(m_window.gridUids(), (QList<int>{2, 1, 4}));
    QCOMPARE(shownColumns(), (QStringList{u"PA"_s, u"Name"_s, u"Age"_s, u"传中"_s}));
    // An unknown view name returns false.
    QVERIFY(!feature().applyView(context(), u"nobody"_s));

    // A filter that does not apply: reported, the grid as it was.
    keep::writeViews({{{u"bad"_s, {u"Name"_s}, u"CA:A"_s, u"Agee < 3"_s}}});
    // Agee names no field, so the filter cannot apply; exactly one error is reported and the grid
    // keeps the CA-descending order from before.
    QVERIFY(!feature().applyView(context(), u"bad"_s));
    QCOMPARE(m_window.errors().size(), 1);
    QCOMPARE(m_window.gridUids(), (QList<int>{2, 1, 4}));
}

void KeptWindowTest::savedViewsAreKeptRenamedAndDeleted()
{
    m_window.load(u"a.sav"_s);
    QVERIFY(!QFileInfo::exists(keep::keptPath(keep::kViewsFile)));   // nothing kept until asked
    // The view is saved from whatever the context and table show now, so filter and sort are set
    // first and saveView takes only a name.
    context().setFreeFilter(u"CA >= 120"_s);
    m_window->FDMemTable1.setSortText(u"CA:A"_s);
    QVERIFY(feature().saveView(context(), u"mine"_s));
    const keep::ViewList kept = keep::readViews();
    QCOMPARE(kept.names(), QStringList{u"mine"_s});
    // The saved columns equal the shown ones in the same visual order that shownColumns reads.
    QCOMPARE(kept.views[0].columns, shownColumns());
    QCOMPARE(kept.views[0].sort, u"CA:A"_s);
    QCOMPARE(kept.views[0].filter, u"CA >= 120"_s);

    QMenu menu;
    m_window->windowFeatures().fillMenu(menu);
    // fillMenu gives the views submenu an object name, which is how findChild reaches it.
    QMenu *views = menu.findChild<QMenu *>(u"viewMenu"_s);
    QVERIFY(views);
    // The save entry comes first and saved view names follow it.
    QCOMPARE(menuTexts(*views).mid(0, 2), (QStringList{u"保存当前视图…"_s, u"mine"_s}));
    // Its action applies it.
    context().clearFreeFilter();
    m_window->FDMemTable1.setSortText(u"PA:D"_s);
    for (QAction *action : views->actions())
        if (action->text() == u"mine"_s)
            action->trigger();
    QCOMPARE(context().freeFilter(), u"CA >= 120"_s);
    // The filter drops UID 4 (CA 110).
    QCOMPARE(m_window.gridUids(), (QList<int>{1, 3, 2}));   // CA 120, 140, 150

    QVERIFY(feature().renameView(context(), u"mine"_s, u"theirs"_s));
    QVERIFY(feature().saveView(context(), u"other"_s));
    // Renaming onto a taken name fails and must leave both views as they were.
    QVERIFY(!feature().renameView(context(), u"theirs"_s, u"other"_s));   // taken
    QVERIFY(feature().deleteView(context(), u"other"_s));
    // After the rename and delete only "theirs" remains, which also shows the failed rename left
    // "theirs" untouched.
    QCOMPARE(keep::readViews().names(), QStringList{u"theirs"_s});
}

void KeptWindowTest::shortlistFollowsTheLoadedSave()
{
    m_window.load(u"a.sav"_s);
    TForm1 &w = *m_window;
    // Ctrl+D on the grid marks the current row (UID 1: PA 170, the second row).
    w.Grid1->setFocus();
    w.Grid1->setCurrentIndex(w.BindSourceDB1->index(1, 1));
    QTest::keyClick(w.Grid1, Qt::Key_D, Qt::ControlModifier);
    // The return value counts only newly added players, so a UID already listed adds 0.
    QCOMPARE(feature().addToShortlist(context(), {2, 3}), 2);   // UIDs 2 and 3
    QCOMPARE(feature().addToShortlist(context(), {1}), 0);      // listed already
    const keep::Shortlist kept = keep::readShortlist();
    QCOMPARE(int(kept.players.size()), 3);
    // UID 1, marked first with Ctrl+D, is the first kept entry.
    QCOMPARE(kept.players[0].uid, 1);
    // Each entry keeps what a.sav showed when it was marked: name, club, CA, PA and the shown
    // save's game date; later saves are compared with these.
    QCOMPARE(kept.players[0].name, u"Ann Lee"_s);
    QCOMPARE(kept.players[0].club, u"Club One"_s);
    QCOMPARE(kept.players[0].ca, 120);
    QCOMPARE(kept.players[0].pa, 170);
    QCOMPARE(kept.players[0].markedOn, context().shownSave().gameDate);
    QVERIFY(kept.players[0].markedOn.isValid());

    // The menu offers removal for a listed row only.
    w.Grid1->setCurrentIndex(w.BindSourceDB1->index(1, 1));
    QMenu menu;
    w.windowFeatures().fillMenu(menu);
    QVERIFY(menu.findChild<QAction *>(u"removeFromShortlistAction"_s));
    QVERIFY(!menu.findChild<QAction *>(u"addToShortlistAction"_s)->isEnabled());

    m_window.load(u"b.sav"_s);
    // Opened after b.sav loads, so each row compares the values kept from a.sav with b.sav.
    keepview::ShortlistWindow *list = feature().openShortlist(context());
    QVERIFY(QTest::qWaitForWindowExposed(list));
    const auto &rows = list->rows();
    QCOMPARE(int(rows.size()), 3);
    // 131 - 120 = 11 and 172 - 170 = 2; UID 1 stays at Club One.
    QCOMPARE(rows[0].caChange(), 11);
    QCOMPARE(rows[0].paChange(), 2);
    QVERIFY(!rows[0].clubChanged());
    QCOMPARE(rows[1].club, u"Club Two"_s);
    QVERIFY(rows[1].clubChanged());
    // 146 - 150 = -4, and the kept club Club One differs from Club Two.
    QCOMPARE(rows[1].caChange(), -4);
    // UID 3 has no record in b.sav, so its row is not found.
    QVERIFY(!rows[2].found());
    QTableWidget *table = list->list();
    // A positive change carries a plus sign in the table.
    QCOMPARE(table->item(0, keepview::ShortlistWindow::CAChange)->text(), u"+11"_s);
    QCOMPARE(table->item(1, keepview::ShortlistWindow::Club)->text(), u"Club Two"_s);
    QCOMPARE(table->item(1, keepview::ShortlistWindow::Club0)->text(), u"Club One"_s);
    QCOMPARE(table->item(1, keepview::ShortlistWindow::CAChange)->text(), u"-4"_s);
    // The absent player keeps his kept name but is drawn in a colour other than a found row's.
    QCOMPARE(table->item(2, keepview::ShortlistWindow::Name)->text(), u"Cy Xu"_s);
    QVERIFY(table->item(2, keepview::ShortlistWindow::Name)->foreground().color()
            != table->item(0, keepview::ShortlistWindow::Name)->foreground().color());
    QVERIFY(list->summary->text().contains(u"b.sav"_s));

    // Back to the earlier save: the window follows, no change anywhere.
    m_window.load(u"a.sav"_s);
    QCOMPARE(list->list()->item(0, keepview::ShortlistWindow::CAChange)->text(), u"0"_s);
    QVERIFY(list->rows()[2].found());
}

void KeptWindowTest::shortlistWindowActions()
{
    m_window.load(u"a.sav"_s);
    feature().addToShortlist(context(), {0, 1, 2});   // UIDs 4, 1, 2
    m_window.load(u"b.sav"_s);
    // The kept list plus an extra UID 3 entry is written to its own file as the list to import.
    keep::Shortlist withGone = keep::readShortlist();
    withGone.add({3, u"Cy Xu"_s, u"Club Two"_s, 140, 150, QDate(2023, 6, 30)});
    const QString shared = m_window.filePath(u"shared.json"_s);
    {
        QFile file(shared);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(keep::shortlistBytes(withGone));
    }
    // Only UID 3 is new to the kept list, so the import adds 1.
    QCOMPARE(feature().importShortlist(context(), shared), std::optional<int>(1));
    // a.sav is not a shortlist file, so the import gives nullopt and reports one error.
    QCOMPARE(feature().importShortlist(context(), m_window.filePath(u"a.sav"_s)), std::nullopt);   // reported
    QCOMPARE(m_window.errors().size(), 1);

    keepview::ShortlistWindow *list = feature().openShortlist(context());
    // Four rows in kept order: UIDs 4, 1, 2, then the imported 3.
    QCOMPARE(list->list()->rowCount(), 4);
    // Profile: a found player steps through the found ones; the absent one has none.
    QWidget *profile = list->openProfile(0);
    QVERIFY(profile);
    profile->close();
    // Row 3 is UID 3, absent from b.sav, so no profile opens.
    QVERIFY(!list->openProfile(3));
    list->list()->selectRow(1);
    // Row 1 is UID 1, which becomes the first compared UID.
    QCOMPARE(list->addSelectedToComparison(), 1);
    QCOMPARE(scouting::ScoutingState::of(context()).compared.uids().front(), 1);

    const QString csv = m_window.filePath(u"list.csv"_s);
    QVERIFY(list->exportTo(csv));
    const QByteArray bytes = support::readFile(csv);
    // The header lists the current values, then the marked ones with a 0 suffix, the two changes
    // and Found.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBFUID,Name,Club,CA,PA,Marked,Club0,CA0,PA0,dCA,dPA,Found"));
    // Unlike the table, the CSV writes changes without a plus sign: 11 and 2.
    QVERIFY(bytes.contains("1,Ann Lee,Club One,131,172,"));
    QVERIFY(bytes.contains(",Club One,120,170,11,2,yes"));
    // UID 3 keeps its marked club, CA and PA, but its change cells are empty and Found reads no.
    QVERIFY(bytes.contains(",Club Two,140,150,,,no"));
    QVERIFY(!list->exportTo(m_window.filePath(u"b.sav"_s)));   // never over the shown save
    const QString again = m_window.filePath(u"again.json"_s);
    QVERIFY(list->exportListTo(again));
    // Exported as a list, the file reads back equal to the kept shortlist.
    QCOMPARE(keep::readShortlistFile(again).players, keep::readShortlist().players);

    list->list()->clearSelection();
    list->list()->selectRow(3);
    // Row 3, the imported UID 3, goes from both the window and the kept file.
    QCOMPARE(list->removeSelected(), 1);
    QCOMPARE(list->list()->rowCount(), 3);
    QVERIFY(!keep::readShortlist().contains(3));
}

void KeptWindowTest::recentSavesFromLoads()
{
    QVERIFY(keep::readRecentSaves().isEmpty());
    m_window.load(u"a.sav"_s);
    m_window.load(u"b.sav"_s);
    m_window.load(u"a.sav"_s);
    const QString a = QFileInfo(m_window.filePath(u"a.sav"_s)).absoluteFilePath();
    const QString b = QFileInfo(m_window.filePath(u"b.sav"_s)).absoluteFilePath();
    // Loads of a, b, a keep one entry per file, newest first: a moves back to the top rather than
    // appearing twice.
    QCOMPARE(keep::readRecentSaves(), (QStringList{a, b}));

    // With b.sav deleted, its entry is still listed but greyed.
    QFile::remove(b);
    QMenu menu;
    feature().fillRecentMenu(context(), menu);
    const QList<QAction *> actions = menu.actions();
    // Each action carries the absolute path as its data.
    QCOMPARE(actions[0]->data().toString(), a);
    QVERIFY(actions[0]->isEnabled());
    QCOMPARE(actions[1]->data().toString(), b);
    QVERIFY(!actions[1]->isEnabled());   // missing: greyed
    QMenu grid;
    m_window->windowFeatures().fillMenu(grid);
    // The window's own menu also carries the recent submenu, found by its object name.
    QVERIFY(grid.findChild<QMenu *>(u"recentMenu"_s));
}

// The window's openSave is another room's; here a context of the test's own takes it.
void KeptWindowTest::recentMenuOpensThroughTheContext()
{
    QStringList opened;
    QString shown;
    FeatureContext::Hooks hooks;
    // openSave only records the path, so the test can see what a recent entry asks to open.
    hooks.openSave = [&](const QString &path) { opened << path; };
    // shownSave reports whichever file the loop made last, with its other fields left empty.
    hooks.shownSave = [&] { return FeatureContext::ShownSave{shown, {}, {}}; };
    PlayerTable table;
    // An empty table and a grid are enough for the context; only KeepFeature is added to it.
    table.create();
    QWidget window;
    auto *grid = new QTableView(&window);
    grid->setModel(new GridModel(table, grid));
    FeatureContext context(table, *grid, window, hooks);
    WindowFeatures features(context);
    features.add(std::make_unique<keepview::KeepFeature>());
    auto &keep = *features.find<keepview::KeepFeature>();

    // Twelve files, each one created before saveLoaded fires, so the feature records the path
    // shownSave gives at that moment.
    for (int i = 0; i < 12; ++i) {
        shown = m_window.filePath(u"s%1.sav"_s.arg(i));
        QFile file(shown);
        QVERIFY(file.open(QIODevice::WriteOnly));
        emit context.saveLoaded();
    }
    QMenu menu;
    keep.fillRecentMenu(context, menu);
    QList<QAction *> saves;
    // Only save entries carry a path as data, so the clear action and any other entries are left
    // out.
    for (QAction *action : menu.actions())
        if (!action->data().toString().isEmpty())
            saves << action;
    // The cap is ten: s11, the newest, down to s2, with s0 and s1 dropped.
    QCOMPARE(saves.size(), 10);
    QVERIFY(saves.front()->text().endsWith(u"s11.sav"_s));
    QVERIFY(saves.back()->text().endsWith(u"s2.sav"_s));
    // Counting from the newest: s11, s10, s9, s8, so index 3 asks openSave for s8.
    saves[3]->trigger();
    QCOMPARE(opened, QStringList{m_window.filePath(u"s8.sav"_s)});

    menu.findChild<QAction *>(u"clearRecentAction"_s)->trigger();
    QVERIFY(keep::readRecentSaves().isEmpty());
    QMenu empty;
    keep.fillRecentMenu(context, empty);
    // With the list empty, the clear action stays in the menu but is disabled.
    QVERIFY(!empty.findChild<QAction *>(u"clearRecentAction"_s)->isEnabled());
}

void KeptWindowTest::aDamagedKeptFileIsReportedAndSetAside()
{
    m_window.load(u"a.sav"_s);
    // The kept folder may not exist yet, so it is made before the file is written.
    QDir().mkpath(keep::keptFolder());
    QFile file(keep::keptPath(keep::kShortlistFile));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These bytes are written so that the next read treats the shortlist file as damaged.
    file.write("{\"version\": 7, \"players\": []}");
    file.close();
    QMenu menu;
    // Filling the menu reads the shortlist, and that read reports the damage once, naming the
    // file's path.
    m_window->windowFeatures().fillMenu(menu);
    QCOMPARE(m_window.errors().size(), 1);
    QVERIFY(m_window.errors().front().contains(keep::keptPath(keep::kShortlistFile)));
    // The damaged file is set aside under a damaged- name with its bytes unchanged.
    const QStringList aside = QDir(keep::keptFolder()).entryList({u"shortlist.json.damaged-*"_s});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(support::readFile(keep::keptFolder() + u'/' + aside.front()), QByteArray("{\"version\": 7, \"players\": []}"));
    // Marking starts a new list beside the damaged one.
    QCOMPARE(feature().addToShortlist(context(), {0}), 1);
    QCOMPARE(int(keep::readShortlist().players.size()), 1);
    QCOMPARE(QDir(keep::keptFolder()).entryList({u"shortlist.json.damaged-*"_s}).size(), 1);
}

QTEST_MAIN(KeptWindowTest)
#include "KeptWindowTest.moc"
