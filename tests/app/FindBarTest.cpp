// The find bar (Ctrl+K): hidden until opened, it narrows the player grid by name at every
// keystroke, ANDed with the panel and the free filter, keeps the sort, and Esc gives back exactly
// the earlier rows; the clubs window has the same bar over its clubs.
#include "OffscreenWindow.h"
#include "TestSaves.h"
#include "lineupview/ClubsDialog.h"
#include "lineupview/LineupActions.h"
#include "search/FindBar.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;

namespace {

// Six players by PA descending: 吴磊 (UID first+1), 王伟, Zlatan Núñez, Bo Yi, Lewis Ha, Wendy Ng.
// Lewis Ha has CA 110 (out of the free filter CA >= 120), Wendy Ng PA 130 (out of the panel's PA
// 150 and more); clubs 北京国安 (吴磊, 王伟), 上海申花 (Zlatan, Bo) and Club One (Lewis, Wendy).
sg::SaveRecipe recipe(int firstUid = 0)
{
    sg::SaveRecipe r = kestrel::support::smallWorld(
        {"吴", "磊", "王", "伟", "Zlatan", "Núñez", "Bo", "Yi", "Lewis", "Ha", "Wendy", "Ng"},
        {"北京国安", "上海申花", "Club One"});
    r.dateDays = 180;
    r.dateYears = 1;
    const int pa[] = {190, 180, 160, 150, 170, 130};
    const int ca[] = {140, 140, 140, 140, 110, 140};
    const int club[] = {0, 0, 1, 1, 2, 2};
    for (int i = 0; i < 6; ++i) {
        r.firstNameIndex.push_back(2 * i);
        r.secondNameIndex.push_back(2 * i + 1);
        r.players.push_back(sg::Player{}.ca(quint16(ca[i])).pa(quint16(pa[i])).position(3, 15));
        r.persons.push_back(sg::Person{}.uid(firstUid + i + 1).firstNameId(i).secondNameId(i).birth(2000, 0)
                                .clubId(qint16(club[i])).playerIndex(i));
    }
    return r;
}

QList<int> uids(std::initializer_list<int> list)
{
    return QList<int>(list);
}

// The layouts brought up to date with what is shown and hidden.
void layOut()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

class FindBarTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hiddenUntilCtrlK();
    void typingNarrowsWithTheFilters_data();
    void typingNarrowsWithTheFilters();
    void escGivesBackTheRowsAndTheSortStays();
    void aNewLoadKeepsTheText();
    void theClubsWindowFindsClubs();

private:
    void openBar();
    void type(const QString &text);
    int shownCount() const;   // the count on the result strip

    kestrel::support::OffscreenWindow m_window;
};

void FindBarTest::init()
{
    m_window.open(u"a.sav"_s, sg::writeSave(recipe()));
    m_window.load(u"a.sav"_s);
    QCOMPARE(m_window->FDMemTable1.rowCount(), 6);
}

void FindBarTest::cleanup()
{
    m_window.close();
}

void FindBarTest::openBar()
{
    QApplication::setActiveWindow(m_window.get());
    QTest::keyClick(m_window.get(), Qt::Key_K, Qt::ControlModifier);
    QVERIFY(m_window->FindBar1->isVisible());
}

void FindBarTest::type(const QString &text)
{
    QLineEdit *edit = m_window->FindBar1->edit();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        QTest::keyClicks(edit, text);   // a keystroke a letter
    else
        edit->insert(text);   // as an input method commits it
    QCOMPARE(edit->text(), text);
}

int FindBarTest::shownCount() const
{
    const QString line = m_window->GridResultText->text();
    return line.mid(line.lastIndexOf(u':') + 1).trimmed().toInt();
}

void FindBarTest::hiddenUntilCtrlK()
{
    TForm1 &w = *m_window;
    kestrel::FindBar *bar = w.FindBar1;
    // Closed, it takes no room: the grid lies right under the result strip.
    QVERIFY(bar->isHidden());
    const QRect grid = w.Grid1->geometry();
    QCOMPARE(grid.top(), w.Rectangle1->geometry().bottom() + 1);

    // Ctrl+K from another tab shows the grid with the bar, the cursor in it.
    w.TabControl1->setCurrentWidget(w.TabItem1);
    openBar();
    QCOMPARE(w.TabControl1->currentWidget(), w.TabItem2);
    QCOMPARE(QApplication::focusWidget(), bar->edit());
    QCOMPARE(bar->edit()->accessibleName(), u"查找球员"_s);
    QCOMPARE(bar->edit()->placeholderText(), u"输入姓名、拼音或首字母"_s);

    // Esc, and the ✕, close it: every control back where it was.
    layOut();
    QVERIFY(w.Grid1->geometry().top() > grid.top());   // open, it takes its room above the grid
    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    layOut();
    QCOMPARE(w.Grid1->geometry(), grid);
    QCOMPARE(QApplication::focusWidget(), w.Grid1);   // back to the list
    openBar();
    bar->closeButton()->click();
    QVERIFY(bar->isHidden());
    layOut();
    QCOMPARE(w.Grid1->geometry(), grid);
}

void FindBarTest::typingNarrowsWithTheFilters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("nothing typed") << QString() << uids({1, 2, 3, 4});
    // Lewis Ha and Wendy Ng match "w" too, but the free filter and the panel keep them out.
    QTest::newRow("one letter") << u"w"_s << uids({1, 2});
    QTest::newRow("pinyin") << u"wulei"_s << uids({1});
    QTest::newRow("pinyin spaced") << u"wu lei"_s << uids({1});
    QTest::newRow("pinyin cut short") << u"wul"_s << uids({1});
    QTest::newRow("initials") << u"wl"_s << uids({1});
    QTest::newRow("initials 2") << u"ww"_s << uids({2});
    QTest::newRow("chinese") << u"伟"_s << uids({2});
    QTest::newRow("accents") << u"nunez"_s << uids({3});
    QTest::newRow("case") << u"ZLATAN"_s << uids({3});
    QTest::newRow("not a syllable start") << u"ulei"_s << uids({});
}

void FindBarTest::typingNarrowsWithTheFilters()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, shown);
    TForm1 &w = *m_window;
    w.Edit1->setText(u"150"_s);   // the panel: PA 150 and more
    w.Button1->click();
    w.featureContext().setFreeFilter(u"CA >= 120"_s);
    QCOMPARE(m_window.gridUids(), uids({1, 2, 3, 4}));

    openBar();
    type(text);
    QCOMPARE(m_window.gridUids(), shown);
    QCOMPARE(w.FDMemTable1.recordCount(), shown.size());
    QCOMPARE(shownCount(), shown.size());
    auto *empty = w.findChild<QLabel *>(u"EmptyResultText"_s);
    QVERIFY(empty);
    QCOMPARE(empty->isVisible(), shown.isEmpty());
    if (shown.isEmpty())   // the bar's text is among the filters in force
        QVERIFY2(empty->text().contains(u"查找姓名: "_s + text), qPrintable(empty->text()));
    if (!shown.isEmpty())   // the first player found is the current one
        QCOMPARE(w.Grid1->currentIndex().row(), 0);
}

void FindBarTest::escGivesBackTheRowsAndTheSortStays()
{
    TForm1 &w = *m_window;
    const int ca = w.FDMemTable1.fieldIndex(u"CA"_s), name = w.FDMemTable1.fieldIndex(u"Name"_s);
    w.Grid1HeaderClick(name);   // Name descending
    const QList<int> before = m_window.gridUids();
    QCOMPARE(before.size(), 6);

    openBar();
    type(u"w"_s);
    // The rows found keep the grid's order: the earlier rows, less the others.
    QList<int> found;
    for (int uid : before)
        if (uid == 1 || uid == 2 || uid == 5 || uid == 6)
            found << uid;
    QCOMPARE(m_window.gridUids(), found);
    // A sort while narrowed sorts the rows found: CA descending, then the save's order.
    w.Grid1HeaderClick(ca);
    QCOMPARE(m_window.gridUids(), uids({1, 2, 6, 5}));
    QCOMPARE(shownCount(), 4);
    w.Grid1HeaderClick(name);
    QCOMPARE(m_window.gridUids(), found);

    // Esc: exactly the earlier rows and count, the player chosen among those found still current.
    w.Grid1->setCurrentIndex(w.Grid1->model()->index(found.indexOf(2), 1));
    QTest::keyClick(w.FindBar1->edit(), Qt::Key_Escape);
    QVERIFY(w.FindBar1->isHidden());
    QVERIFY(w.FindBar1->text().isEmpty());
    QCOMPARE(m_window.gridUids(), before);
    QCOMPARE(shownCount(), 6);
    QCOMPARE(w.Grid1->currentIndex().row(), before.indexOf(2));
    // Opened again, the bar starts empty and narrows nothing.
    openBar();
    QCOMPARE(m_window.gridUids(), before);
}

void FindBarTest::aNewLoadKeepsTheText()
{
    TForm1 &w = *m_window;
    QVERIFY(sg::writeFile(m_window.filePath(u"b.sav"_s), sg::writeSave(recipe(100))));
    openBar();
    type(u"wl"_s);
    QCOMPARE(m_window.gridUids(), uids({1}));
    m_window.load(u"b.sav"_s);
    QCOMPARE(w.loadedSavePath(), m_window.filePath(u"b.sav"_s));
    // The text stays and finds in the new save's rows.
    QVERIFY(w.FindBar1->isVisible());
    QCOMPARE(w.FindBar1->text(), u"wl"_s);
    QCOMPARE(m_window.gridUids(), uids({101}));
    QCOMPARE(shownCount(), 1);
    type(u"w"_s);
    QCOMPARE(m_window.gridUids(), uids({101, 102, 105, 106}));
}

void FindBarTest::theClubsWindowFindsClubs()
{
    TForm1 &w = *m_window;
    kestrel::views::ClubsDialog *clubs = kestrel::lineupactions::openClubs(w.featureContext());
    QVERIFY(clubs);
    QVERIFY(QTest::qWaitForWindowExposed(clubs));
    QTableWidget *grid = clubs->grid;
    kestrel::FindBar *bar = clubs->findBar;
    auto shownClubs = [grid] {
        QStringList names;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (!grid->isRowHidden(row))
                names << grid->item(row, 0)->text();
        return names;
    };
    const QStringList all = shownClubs();
    QCOMPARE(all.size(), 3);
    QVERIFY(bar->isHidden());
    const QRect gridPlace = grid->geometry();

    QApplication::setActiveWindow(clubs);
    QTest::keyClick(clubs, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->edit());
    QTest::keyClicks(bar->edit(), u"bj"_s);   // 北京国安 by its initials
    QCOMPARE(shownClubs(), QStringList{u"北京国安"_s});
    QVERIFY2(clubs->resultText->text().startsWith(u"1 / 3 家俱乐部"_s), qPrintable(clubs->resultText->text()));
    // Sorting keeps the clubs found; so does another formation.
    grid->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(shownClubs(), QStringList{u"北京国安"_s});
    clubs->setFormation(1);
    QCOMPARE(shownClubs(), QStringList{u"北京国安"_s});
    bar->edit()->clear();
    QTest::keyClicks(bar->edit(), u"shang"_s);
    QCOMPARE(shownClubs(), QStringList{u"上海申花"_s});

    // Esc closes the bar, not the window, and every club shows again.
    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QVERIFY(clubs->isVisible());
    QCOMPARE(shownClubs().size(), 3);
    QVERIFY2(clubs->resultText->text().startsWith(u"3 家俱乐部"_s), qPrintable(clubs->resultText->text()));
    layOut();
    QCOMPARE(grid->geometry(), gridPlace);
    clubs->close();
}

QTEST_MAIN(FindBarTest)
#include "FindBarTest.moc"
