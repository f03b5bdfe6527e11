// The window and its own windows speak alike (offscreen): every header names its field as the grid
// does, with the field's Chinese name as its tooltip; every date reads as the caption's game date;
// the export button ends with the notice of the other exports; the empty-result text is read by
// assistive technology; both filter lines say an error only once typing pauses.
#include "OffscreenWindow.h"
#include "TestSaves.h"
#include "exportview/ExportActions.h"
#include "lineup/Lineup.h"
#include "lineupview/ClubsDialog.h"
#include "lineupview/LineupActions.h"
#include "lineupview/LineupDialog.h"
#include "playertable/DateText.h"
#include "playertable/FieldLabels.h"
#include "progress/ProgressTable.h"
#include "progressview/ProgressWindow.h"
#include "savefile/SaveReader.h"
#include "scoutingview/ComparisonDialog.h"
#include "scoutingview/FreeFilterDialog.h"
#include "scoutingview/ProfileDialog.h"
#include "scoutingview/ScoutingActions.h"
#include "similar/Similarity.h"
#include "similarview/SimilarDialog.h"
#include "windowkit/Notice.h"
#include "windowkit/TypingPause.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;
using namespace kestrel;

namespace {

// The best-eleven suite's fourteen players, born on 9 November 2005 and 3 March 2000.
sg::SaveRecipe recipe() { return support::fourteenPlayers(312, 62); }

// A header of one of the windows: where it is, what it says and its tooltip.
struct Header
{
    QString where;
    QString text;
    QString tooltip;
};

QList<Header> headersOf(const QString &where, const QAbstractItemModel &model, Qt::Orientation orientation)
{
    QList<Header> headers;
    const int count = orientation == Qt::Horizontal ? model.columnCount() : model.rowCount();
    for (int i = 0; i < count; ++i)
        headers.push_back({QStringLiteral("%1 #%2").arg(where).arg(i), model.headerData(i, orientation).toString(),
                           model.headerData(i, orientation, Qt::ToolTipRole).toString()});
    return headers;
}

} // namespace

class OneVoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void everyFieldOfEveryTableHasItsChineseName();
    void everyWindowNamesItsFieldsAsTheGrid();
    void everyWindowWritesDatesAsTheCaption();
    void theExportButtonEndsWithTheExportNotice();
    void aFailedLoadNamesTheFileFirst();
    void theEmptyResultIsASiblingOverTheGrid();
    void theFreeFilterSaysAnErrorOnlyOnceTypingPauses();
    void theProgressFilterIsCheckedAsItIsTyped();
    void theFreeFilterTellsOfMatches();

private:
    ProgressWindow *openProgress();

    support::OffscreenWindow m_window;
    QLocale m_locale;
};

void OneVoiceTest::initTestCase()
{
    // A short date format that is not ISO: a date written ISO anywhere shows.
    m_locale = QLocale();
    // A German default makes the short date format differ from ISO, so any window that writes a
    // date as ISO instead of through shortDateText stands out.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Guards that premise: if the short format ever printed 2023-06-30 as "2023-06-30", the date
    // checks below could not tell ISO from the locale's form.
    QVERIFY(shortDateText(QDate(2023, 6, 30)) != u"2023-06-30"_s);
}

void OneVoiceTest::cleanupTestCase()
{
    // Restores the saved default so the German locale does not outlive this test case.
    QLocale::setDefault(m_locale);
}

void OneVoiceTest::init()
{
    // Each test starts from a freshly generated save written as a.sav and loaded into a new
    // offscreen window.
    m_window.open(u"a.sav"_s, sg::writeSave(recipe()));
    m_window.load(u"a.sav"_s);
    // The recipe yields fourteen players; a different count means the load failed, and the test
    // stops here rather than in a confusing later check.
    QCOMPARE(m_window->FDMemTable1.rowCount(), 14);
}

void OneVoiceTest::cleanup()
{
    // Pairs with init: the window closes after every test, so no test sees dialogs or filters left
    // by another.
    m_window.close();
}

ProgressWindow *OneVoiceTest::openProgress()
{
    // Reads a.sav a second time as the earlier save. Both ends of the progress then carry the same
    // table and the same game date, so the window reports a same-date comparison.
    progress::LoadedSave earlier = progress::loadSave(m_window.filePath(u"a.sav"_s));
    // Parented to the main window, which deletes it if the test does not; callers hold it in a
    // QPointer and delete it themselves.
    auto *w = new ProgressWindow(
        progress::buildProgress(*earlier.table, earlier.gameDate, m_window->FDMemTable1, earlier.gameDate), m_window.get());
    w->show();
    return w;
}

void OneVoiceTest::everyFieldOfEveryTableHasItsChineseName()
{
    // Gathers the field definitions of the player table and of the four result tables, so every
    // header any grid can show is checked.
    std::vector<FieldDef> all(playerFields().begin(), playerFields().end());
    for (const std::vector<FieldDef> *table : {&progress::progressFields(), &similar::resultFields(),
                                               &lineup::resultFields(), &lineup::clubFields()})
        all.insert(all.end(), table->begin(), table->end());
    for (const FieldDef &f : all)
        QVERIFY2(!fieldChineseName(f.name).isEmpty(), qPrintable(f.name));
    // Progress names that are not in those tables are listed by hand; each must still have a
    // Chinese name.
    for (const char *name : {"UID", "Date", "First", "Last", "Seasons", "Clubs", "CA_First", "CA_Last", "dCA", "PA_Last"})
        QVERIFY2(!fieldChineseName(QString::fromUtf8(name)).isEmpty(), name);

    const struct
    {
        const char16_t *name, *chinese;
    } cases[] = {
        {u"Name", u"姓名"}, {u"Club", u"俱乐部"}, {u"CA", u"当前能力"}, {u"GK", u"门将"}, {u"决心", u"决心"},
        {u"CA0", u"旧存档当前能力"}, {u"dCA", u"当前能力变化"}, {u"d决心", u"决心变化"}, {u"Club0", u"旧存档俱乐部"},
        {u"Similarity", u"相似度"}, {u"Slot", u"阵型位置"}, {u"Eleven", u"最佳阵容总分"},
        // not fields: the Chinese headers the windows had, a change of a result field, case
        {u"姓名", u""}, {u"俱乐部", u""}, {u"dSimilarity", u""}, {u"Score0", u""}, {u"name", u""}, {u"d", u""},
    };
    // An empty expected name marks text that must not count as a field. A "d" prefix or a "0"
    // suffix on a player field (d决心, Club0) gets a name, but the same forms on a result field
    // (dSimilarity, Score0) do not. Lookup is case sensitive ("name"), and a bare "d" is nothing.
    for (const auto &c : cases)
        QCOMPARE(fieldChineseName(QString::fromUtf16(c.name)), QString::fromUtf16(c.chinese));
    // The header keeps the field's own name and only the tooltip carries the Chinese name, as in
    // the grid.
    QCOMPARE(fieldLabel(u"dCA").header, u"dCA"_s);
    QCOMPARE(fieldLabel(u"dCA").tooltip, u"当前能力变化"_s);
}

void OneVoiceTest::everyWindowNamesItsFieldsAsTheGrid()
{
    TForm1 &w = *m_window;
    // Two players are added so the comparison dialog has rows to show.
    QVERIFY(scouting::addToComparison(w.featureContext(), 0));
    QVERIFY(scouting::addToComparison(w.featureContext(), 1));
    auto *comparison = scouting::openComparison(w.featureContext());
    QVERIFY(comparison);
    // QPointer, so the delete at the end is harmless if the window was already destroyed with its
    // parent.
    QPointer<ProgressWindow> progressWindow = openProgress();
    auto *similar = lineupactions::openSimilar(w.featureContext(), 0);
    QVERIFY(similar);
    auto *club = lineupactions::openClubLineup(w.featureContext(), 0);
    QVERIFY(club);
    auto *clubs = lineupactions::openClubs(w.featureContext());
    QVERIFY(clubs);
    auto *comparisonGrid = comparison->findChild<QTableWidget *>();
    QVERIFY(comparisonGrid);

    // The comparison dialog lists fields as rows, so its vertical headers are read; every other
    // window lists fields as columns.
    QList<Header> headers = headersOf(u"grid"_s, *w.Grid1->model(), Qt::Horizontal)
                            + headersOf(u"progress"_s, *progressWindow->grid->model(), Qt::Horizontal)
                            + headersOf(u"similar"_s, *similar->grid->model(), Qt::Horizontal)
                            + headersOf(u"bench"_s, *club->benchGrid->model(), Qt::Horizontal)
                            + headersOf(u"depth"_s, *club->depthGrid->model(), Qt::Horizontal)
                            + headersOf(u"clubs"_s, *clubs->grid->model(), Qt::Horizontal)
                            + headersOf(u"comparison"_s, *comparisonGrid->model(), Qt::Vertical);
    // The four fixed counts of 10, 4, 4 and 7 match the header lists checked below. The comparison
    // adds one header per row it shows.
    QCOMPARE(headers.size(), 70 + 196 + 10 + 4 + 4 + 7 + int(comparisonGrid->rowCount()));
    for (const Header &h : headers) {
        const QString chinese = fieldChineseName(h.text);
        // Every header must be a known field name, so a header written in Chinese or misspelled
        // fails here with its window and position.
        QVERIFY2(!chinese.isEmpty(), qPrintable(h.where + u": "_s + h.text));   // a field's name
        // The tooltip must be exactly the field's Chinese name, not merely non-empty.
        QVERIFY2(h.tooltip == chinese, qPrintable(h.where + u": "_s + h.text + u" / "_s + h.tooltip));
    }
    // The names the windows once had in Chinese are the grid's now.
    auto textsOf = [](QTableWidget *grid) {
        QStringList texts;
        for (int c = 0; c < grid->columnCount(); ++c)
            texts << grid->horizontalHeaderItem(c)->text();
        return texts;
    };
    QCOMPARE(textsOf(similar->grid), QStringList({u"Name"_s, u"Age"_s, u"Club"_s, u"Position"_s, u"CA"_s, u"PA"_s,
                                                  u"Similarity"_s, u"Distance"_s, u"Above"_s, u"Below"_s}));
    QCOMPARE(textsOf(club->benchGrid), QStringList({u"Name"_s, u"Slot"_s, u"Rating"_s, u"Score"_s}));
    QCOMPARE(textsOf(club->depthGrid), QStringList({u"Slot"_s, u"Name"_s, u"Rating"_s, u"Score"_s}));
    QCOMPARE(textsOf(clubs->grid), QStringList({u"Club"_s, u"Players"_s, u"MeanAge"_s, u"MeanCA"_s, u"Eleven"_s,
                                                u"BestU21"_s, u"BestU21PA"_s}));
    // Checks the main grid by field index as well, showing that its tooltip comes from the same
    // lookup.
    QCOMPARE(w.Grid1->model()->headerData(field::Name, Qt::Horizontal, Qt::ToolTipRole).toString(), u"姓名"_s);
    // The progress window is a plain window, not a dialog, so it is deleted directly before the
    // dialogs are closed.
    delete progressWindow;
    for (QDialog *dialog : std::initializer_list<QDialog *>{clubs, club, similar, comparison})
        dialog->close();
}

void OneVoiceTest::everyWindowWritesDatesAsTheCaption()
{
    TForm1 &w = *m_window;
    // The caption is "Kestrel " followed by the game date.
    const QString caption = w.windowTitle();
    QVERIFY(caption.startsWith(u"Kestrel "_s));
    // Drops the eight characters of "Kestrel ", leaving only the date text.
    const QString gameDate = caption.mid(8);
    // The expected date goes through shortDateText as well, so the caption must use the same
    // locale format.
    QCOMPARE(gameDate, shortDateText(gameDateFrom(180, 1)));
    // Any ISO-shaped date in the texts checked below fails the test.
    const QRegularExpression iso(u"\\d{4}-\\d{2}-\\d{2}"_s);

    // The progress window: its title, its summary, its birthdays.
    QPointer<ProgressWindow> progressWindow = openProgress();
    // Both ends share one game date, so that date appears on both sides of the arrow.
    QCOMPARE(progressWindow->windowTitle(), u"球员进度 %1 → %1"_s.arg(gameDate));
    auto *summary = progressWindow->findChild<QLabel *>(u"summaryText"_s);
    QVERIFY(summary);
    QVERIFY2(summary->text().startsWith(u"%1 → %1"_s.arg(gameDate)), qPrintable(summary->text()));
    auto *note = progressWindow->findChild<QLabel *>(u"noteText"_s);   // same game date: said so
    QVERIFY(note);
    // The note must name the date in the locale format and contain no ISO form of it.
    QVERIFY2(note->text().contains(gameDate) && !note->text().contains(iso), qPrintable(note->text()));
    PlayerTable &t = progressWindow->table();
    // The birthday cell of the first shown row must be the table's date value for that row,
    // formatted the same way.
    const QModelIndex born = progressWindow->grid->model()->index(0, field::Brithday);
    QCOMPARE(born.data().toString(), shortDateText(t.dateValue(t.rowAt(0), field::Brithday)));
    delete progressWindow;

    // The profile and what it copies.
    auto *profile = scouting::openProfile(w.featureContext(), 0);
    QVERIFY(profile);
    // rowAt maps shown row 0 to its table row, so the expected birthday belongs to the same player
    // the profile was opened for.
    const int row = w.FDMemTable1.rowAt(0);
    const QString birthday = shortDateText(w.FDMemTable1.dateValue(row, field::Brithday));
    QCOMPARE(profile->profile().birthday, birthday);
    QVERIFY(profile->profileText().contains(u"生日: %1"_s.arg(birthday)));
    QVERIFY(!profile->profileText().contains(iso));
    profile->close();
}

void OneVoiceTest::theExportButtonEndsWithTheExportNotice()
{
    TForm1 &w = *m_window;
    // Button3 exports every row to alldata.csv in the browse directory.
    QTest::mouseClick(w.Button3, Qt::LeftButton);
    const QString path = testAndroidunt().browseDirectory + u"/alldata.csv"_s;
    QVERIFY(QFile::exists(path));
    // The notice is placed over the grid, as the other exports place theirs.
    QLabel *notice = additions::windowNotice(*w.Grid1);
    QVERIFY(notice->isVisible());
    // The text names the row count first and the path second; each arg fills the next lowest
    // placeholder.
    QCOMPARE(notice->text(), u"已导出 %1 行到 %2"_s.arg(w.FDMemTable1.recordCount()).arg(path));
    // The export must report no error through the error box.
    QVERIFY(m_window.errors().isEmpty());
}

void OneVoiceTest::aFailedLoadNamesTheFileFirst()
{
    // The first 400 bytes of a valid save form a file that starts like a save but breaks off, so
    // the load fails partway.
    QVERIFY(sg::writeFile(m_window.filePath(u"cut.sav"_s), sg::writeSave(recipe()).left(400)));
    // Refreshes the file list so the new cut.sav can be picked and loaded.
    m_window->UpDataFileList();
    m_window.load(u"cut.sav"_s);
    QCOMPARE(m_window.errors().size(), 1);
    // Only the first line is checked; any detail that follows is free to vary.
    const QString first = m_window.errors().first().section(u'\n', 0, 0);
    QVERIFY2(first.startsWith(u"存档没有完整加载。"_s) && first.contains(u"cut.sav"_s), qPrintable(first));
    // Named once: a first line that already names the file stays as it is.
    QCOMPARE(messageNamingFile(u"无法打开 x.csv\n详情"_s, u"x.csv"_s), u"无法打开 x.csv\n详情"_s);
    // Here the first line lacks the path, so "（文件：/d/x.csv）" is appended to that line, before the
    // newline and the detail.
    QCOMPARE(messageNamingFile(u"写入失败\n详情"_s, u"/d/x.csv"_s), u"写入失败（文件：/d/x.csv）\n详情"_s);
    // An empty path adds nothing.
    QCOMPARE(messageNamingFile(u"写入失败"_s, QString()), u"写入失败"_s);
}

void OneVoiceTest::theEmptyResultIsASiblingOverTheGrid()
{
    TForm1 &w = *m_window;
    w.Edit1->setText(u"195"_s);
    w.Button1Click(w.Button1);
    QWidget *page = w.Grid1->parentWidget();
    // Looked up only among the page's direct children, so the label must sit beside the grid
    // rather than inside it.
    auto *empty = page->findChild<QLabel *>(u"EmptyResultText"_s, Qt::FindDirectChildrenOnly);
    QVERIFY(empty);
    QVERIFY(empty->isVisible());
    QVERIFY(!w.Grid1->findChild<QLabel *>(u"EmptyResultText"_s));
    // Where it was: over the grid's cells, and on top of them.
    QCOMPARE(empty->geometry(), w.Grid1->viewport()->geometry().translated(w.Grid1->pos()).adjusted(8, 8, -8, -8));
    // childAt at the label's centre finds the label, not the grid, so the label is stacked above
    // the cells.
    QCOMPARE(page->childAt(empty->geometry().center()), empty);
    // Read by assistive technology: the page lists it among its children, with its name.
    QAccessibleInterface *pageAccess = QAccessible::queryAccessibleInterface(page);
    QVERIFY(pageAccess);
    // Set only when the page's accessible children include the label's object and its accessible
    // name is the empty-result text.
    bool listed = false;
    for (int i = 0; i < pageAccess->childCount(); ++i)
        if (QAccessibleInterface *child = pageAccess->child(i); child && child->object() == empty)
            listed = child->text(QAccessible::Name) == u"没有符合条件的球员"_s;
    QVERIFY(listed);
    // It follows the grid.
    w.resize(w.width() + 60, w.height() + 40);
    QTRY_COMPARE(empty->geometry(), w.Grid1->viewport()->geometry().translated(w.Grid1->pos()).adjusted(8, 8, -8, -8));
}

void OneVoiceTest::theFreeFilterSaysAnErrorOnlyOnceTypingPauses()
{
    auto *dialog = scouting::openFreeFilter(m_window->featureContext());
    QVERIFY(dialog);
    // Errors wait for 400 ms without typing.
    QCOMPARE(dialog->typingPause()->timer()->interval(), 400);
    // Half a field name is typed; the text is invalid as it stands.
    QTest::keyClicks(dialog->edit(), u"Ag"_s);   // a field name half typed
    // A count of -1 and a disabled apply button show that the text is not accepted, even though no
    // error is shown yet.
    QCOMPARE(dialog->count(), -1);
    QVERIFY(!dialog->applyButton->isEnabled());
    QVERIFY(dialog->typingPause()->pending());
    QCOMPARE(dialog->errorLabel()->text(), QString());
    QVERIFY(!dialog->countLabel()->text().contains(u"有误"_s));
    // fire() ends the pause at once instead of waiting 400 ms; only now does the error appear.
    dialog->typingPause()->fire();                 // the pause ends
    QVERIFY2(dialog->errorLabel()->text().contains(u"第 1 个字符：未知字段 Ag"_s), qPrintable(dialog->errorLabel()->text()));
    QVERIFY(dialog->countLabel()->text().contains(u"有误"_s));
    // The text now reads "Age < 21", which is valid. The error is cleared and nothing waits,
    // because a valid text needs no pause.
    QTest::keyClicks(dialog->edit(), u"e < 21"_s);   // right again: no error, nothing waiting
    QVERIFY(!dialog->typingPause()->pending());
    QCOMPARE(dialog->errorLabel()->text(), QString());
    QVERIFY(dialog->applyButton->isEnabled());
    dialog->reject();
}

void OneVoiceTest::theProgressFilterIsCheckedAsItIsTyped()
{
    QPointer<ProgressWindow> w = openProgress();
    QCOMPARE(w->typingPause()->timer()->interval(), 400);
    // The count shown before any filter, which stays while typing goes on.
    const QString counted = w->resultText->text();
    QVERIFY(counted.startsWith(u"找到球员"_s));
    QTest::keyClicks(w->filterEdit, u"dC"_s);
    QVERIFY(w->typingPause()->pending());
    QCOMPARE(w->resultText->text(), counted);         // no error while typing goes on
    w->typingPause()->fire();
    QVERIFY2(w->resultText->text().startsWith(u"筛选有误"_s) && w->resultText->text().contains(u"dC"_s),
             qPrintable(w->resultText->text()));
    // "dCA >= 0" is valid because dCA is a progress field, not a player field.
    QTest::keyClicks(w->filterEdit, u"A >= 0"_s);     // checked against the progress fields: right
    QVERIFY(!w->typingPause()->pending());
    QCOMPARE(w->resultText->text(), counted);
    // A trailing "and" makes the text incomplete again, so a pause starts.
    QTest::keyClicks(w->filterEdit, u" and"_s);
    QVERIFY(w->typingPause()->pending());
    // Return applies the filter: the pending pause is dropped and the error is shown at once.
    QTest::keyClick(w->filterEdit, Qt::Key_Return);   // applied: said at once, nothing left waiting
    QVERIFY(!w->typingPause()->pending());
    QVERIFY(w->resultText->text().startsWith(u"筛选有误"_s));
    delete w;
}

void OneVoiceTest::theFreeFilterTellsOfMatches()
{
    auto *dialog = scouting::openFreeFilter(m_window->featureContext());
    QVERIFY(dialog);
    // The placeholder mentions the matches operator.
    QVERIFY(dialog->edit()->placeholderText().contains(u"matches"_s));
    // With the text set directly and the pause ended at once, the error for this text must mention
    // matches too.
    dialog->edit()->setText(u"Name wl"_s);
    dialog->typingPause()->fire();
    QVERIFY2(dialog->errorLabel()->text().contains(u"matches"_s), qPrintable(dialog->errorLabel()->text()));
    dialog->reject();
}

QTEST_MAIN(OneVoiceTest)
#include "OneVoiceTest.moc"
