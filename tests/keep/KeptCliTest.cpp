// kestrel-cli players SAVE --view NAME and --shortlist FILE: the window's kept files on the
// command line; explicit options win over the view; an unknown view is a usage error naming the
// saved ones; a damaged file is reported.
#include "CliRun.h"
#include "TestSaves.h"
#include "keep/Shortlist.h"
#include "keep/Views.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::support;

namespace {

// Fixture shared by every test here: one demo save written once for the whole suite, and a fresh
// temporary config folder for each test, so saved views from one test never reach the next.
class KeptCli : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder and save path are static and built once, because the save is only read by the
        // tests that follow.
        s_folder = new SaveFolder;
        s_save = s_folder->write(QStringLiteral("demo.sav"), demoSave());
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        // The tests call keep::writeViews and keep::keptPath themselves, so this process must
        // resolve the same folder the CLI child gets through players(); otherwise they would read
        // and write the user's real config.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());   // for keep/ in this process
    }

    // Builds the command line "players SAVE args...": prepending the save first and then the
    // command puts the command at the front.
    CliRun players(QStringList args) const
    {
        args.prepend(s_save);
        args.prepend(QStringLiteral("players"));
        // The child is given the same XDG_CONFIG_HOME, so it sees exactly the views written in
        // this test.
        return kestrelCliWith({QStringLiteral("XDG_CONFIG_HOME=") + m_config.path()}, args);
    }

    static SaveFolder *s_folder;
    static QString s_save;
    QTemporaryDir m_config;
};

// Out-of-class definitions for the suite's static members.
SaveFolder *KeptCli::s_folder = nullptr;
QString KeptCli::s_save;

} // namespace

TEST_F(KeptCli, AViewIsItsColumnsSortAndFilterAndExplicitOptionsWin)
{
    // One view named young: columns Name, Age and CA, sort "CA:D,Name:A", filter "Age < 21".
    keep::writeViews({{{QStringLiteral("young"), {QStringLiteral("Name"), QStringLiteral("Age"), QStringLiteral("CA")},
                        QStringLiteral("CA:D,Name:A"), QStringLiteral("Age < 21")}}});
    const CliRun viewed = players({QStringLiteral("--view"), QStringLiteral("young")});
    ASSERT_EQ(viewed.exitCode, 0) << viewed.errText().toStdString();
    // Spelled with "CA:desc,Name", so equal output also shows that D and desc mean the same and
    // that a sort key with no direction sorts ascending.
    const CliRun spelled = players({QStringLiteral("--columns"), QStringLiteral("Name,Age,CA"), QStringLiteral("--sort"),
                                    QStringLiteral("CA:desc,Name"), QStringLiteral("--filter"), QStringLiteral("Age < 21")});
    EXPECT_EQ(viewed.out, spelled.out);
    // More than two lines means the title plus at least two players, so the sort and filter really
    // shape the output.
    EXPECT_GT(csvLines(viewed.out).size(), 2);
    // The title comes first and follows the view's column order.
    EXPECT_EQ(csvLines(viewed.out).front(), QByteArray("Name,Age,CA"));

    struct Case
    {
        QStringList explicitOptions;
        QStringList instead;   // the same without the view
    };
    // Each case overrides one of the view's three parts, and the expected run spells the other two
    // from the view. For example, --columns UID still keeps the view's sort "CA:D,Name" and its
    // filter "Age < 21".
    const Case cases[] = {
        {{QStringLiteral("--columns"), QStringLiteral("UID")},
         {QStringLiteral("--columns"), QStringLiteral("UID"), QStringLiteral("--sort"), QStringLiteral("CA:D,Name"),
          QStringLiteral("--filter"), QStringLiteral("Age < 21")}},
        {{QStringLiteral("--sort"), QStringLiteral("Age")},
         {QStringLiteral("--columns"), QStringLiteral("Name,Age,CA"), QStringLiteral("--sort"), QStringLiteral("Age"),
          QStringLiteral("--filter"), QStringLiteral("Age < 21")}},
        {{QStringLiteral("--filter"), QStringLiteral("Age >= 30")},
         {QStringLiteral("--columns"), QStringLiteral("Name,Age,CA"), QStringLiteral("--sort"), QStringLiteral("CA:D,Name"),
          QStringLiteral("--filter"), QStringLiteral("Age >= 30")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.explicitOptions.join(u' ').toStdString());
        const CliRun both = players(QStringList{QStringLiteral("--view"), QStringLiteral("young")} + c.explicitOptions);
        const CliRun alone = players(c.instead);
        ASSERT_EQ(both.exitCode, 0) << both.errText().toStdString();
        EXPECT_EQ(both.out, alone.out);
        // Each override must also change the output, so the equality above cannot pass by the
        // option being ignored.
        EXPECT_NE(both.out, viewed.out);
    }
}

TEST_F(KeptCli, AnUnknownViewNamesTheSavedOnes)
{
    // No views file exists yet in this test's fresh folder, so even a plausible name is a usage
    // error (code 2) with nothing on standard output.
    CliRun none = players({QStringLiteral("--view"), QStringLiteral("young")});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.errText().contains(QStringLiteral("no view is saved"))) << none.errText().toStdString();
    EXPECT_TRUE(none.out.isEmpty());

    // Only the names matter here, so columns, sort and filter are left empty; the message lists
    // the views in the order they were written.
    keep::writeViews({{{QStringLiteral("young"), {}, {}, {}}, {QStringLiteral("old"), {}, {}, {}}}});
    const CliRun unknown = players({QStringLiteral("--view"), QStringLiteral("yung")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.errText().contains(QStringLiteral("the saved views: young, old"))) << unknown.errText().toStdString();

    // A damaged views file: named, set aside, and the view is unknown.
    QFile file(keep::keptPath(keep::kViewsFile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text is valid JSON, but "views" is a number, so the file is damaged in structure, not in
    // syntax.
    file.write("{\"version\": 1, \"views\": 3}");
    file.close();
    const CliRun damaged = players({QStringLiteral("--view"), QStringLiteral("young")});
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_TRUE(damaged.errText().contains(keep::keptPath(keep::kViewsFile) + QStringLiteral(" is damaged")))
        << damaged.errText().toStdString();
    // The damaged file is moved aside under a suffixed name, exactly once.
    EXPECT_EQ(QDir(keep::keptFolder()).entryList({QStringLiteral("views.json.damaged-*")}).size(), 1);
}

TEST_F(KeptCli, AShortlistKeepsOnlyItsPlayers)
{
    // With --no-title each output line is a single UID, so the lines can be used directly as the
    // list of UIDs.
    const CliRun all = players({QStringLiteral("--columns"), QStringLiteral("UID"), QStringLiteral("--no-title")});
    ASSERT_EQ(all.exitCode, 0);
    QStringList uids;
    for (const QByteArray &line : csvLines(all.out))
        uids << QString::fromUtf8(line);
    // At least eleven UIDs are needed so that indexes 2, 7 and 9 exist.
    ASSERT_GT(uids.size(), 10);
    keep::Shortlist list;
    // The players are added out of order as 7, 2, 9; the check below expects them in the full
    // listing's order, not the order they were added.
    for (int i : {7, 2, 9})
        list.add({uids[i].toLongLong(), QStringLiteral("x"), {}, 1, 1, {}});
    // A UID that is absent from this save must add no row and must not fail the run.
    list.add({-12345, QStringLiteral("not in this save"), {}, 1, 1, {}});
    // The shortlist is passed by path, not through keep/, and lives in the temp folder so it is
    // removed with it.
    const QString path = m_config.filePath(QStringLiteral("shared.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The inner block closes the file before the CLI reads it.
        file.write(keep::shortlistBytes(list));
    }
    const CliRun listed = players({QStringLiteral("--shortlist"), path, QStringLiteral("--columns"), QStringLiteral("UID"),
                                   QStringLiteral("--no-title")});
    ASSERT_EQ(listed.exitCode, 0) << listed.errText().toStdString();
    EXPECT_EQ(csvLines(listed.out), (QList<QByteArray>{uids[2].toUtf8(), uids[7].toUtf8(), uids[9].toUtf8()}));   // in the sorted order
    // The shortlist and the filter must both hold, so only uids[7] remains.
    const CliRun narrowed = players({QStringLiteral("--shortlist"), path, QStringLiteral("--filter"),
                                     QStringLiteral("UID = ") + uids[7], QStringLiteral("--columns"), QStringLiteral("UID"),
                                     QStringLiteral("--no-title")});
    EXPECT_EQ(csvLines(narrowed.out), QList<QByteArray>{uids[7].toUtf8()});

    // A save file is not a shortlist: a usage error.
    const CliRun notAList = players({QStringLiteral("--shortlist"), s_save});
    EXPECT_EQ(notAList.exitCode, 2);
    EXPECT_TRUE(notAList.errText().contains(QStringLiteral("not a shortlist file"))) << notAList.errText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(s_save));   // a file given on the command line is never set aside
    // A shortlist path that does not exist is also a usage error.
    const CliRun missing = players({QStringLiteral("--shortlist"), m_config.filePath(QStringLiteral("none.json"))});
    EXPECT_EQ(missing.exitCode, 2);
}
