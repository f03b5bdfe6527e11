// The one door out: protected files under every name, the last check before the rename, links,
// owners and hard links, the format of a file name, no temporary file left by a signal.
#include "DoorTestSupport.h"
#include "export/OutputFile.h"
#include "export/WriteTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel;
using namespace kestrel::doortest;
using namespace Qt::StringLiterals;

namespace {

class Door : public ProtectedSaveTest
{
};

// The save under every name it can have: each refused as Refused, nothing left beside it.
TEST_F(Door, TheSaveUnderEveryNameIsRefused)
{
    const QString symlink = dir.filePath(u"link.csv"_s), hardLink = dir.filePath(u"hard.csv"_s),
                  chain = dir.filePath(u"chain.csv"_s);
    ASSERT_TRUE(QFile::link(save, symlink));
    ASSERT_TRUE(QFile::link(symlink, chain));
    ASSERT_EQ(::link(QFile::encodeName(save).constData(), QFile::encodeName(hardLink).constData()), 0);
    // Known by identity alone (a path that names another file now still protects the old one).
    ProtectedFiles byIdentity;
    byIdentity.add(dir.filePath(u"moved-away.sav"_s), identityOf(save));
    for (const ProtectedFiles *set : {&saves, &byIdentity}) {
        for (const QString &name : {save, symlink, chain, hardLink}) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(kindOf([&] { writeFile(name, "x", *set); }), ExportErrorKind::Refused);
            EXPECT_EQ(kindOf([&] { refuseProtected(name, *set); }), ExportErrorKind::Refused);
        }
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{u"career.sav"_s, u"chain.csv"_s, u"hard.csv"_s, u"link.csv"_s}));
}

// The race: the target is checked and its temporary written, then a name of the save appears at
// the resolved path before the rename. A hard link is refused at the last check; a symlink is
// replaced as a link, never followed.
TEST_F(Door, ANamePlantedBeforeTheRenameNeverReachesTheSave)
{
    const QString out = dir.filePath(u"out.csv"_s);
    OutputFile::setBeforeReplaceHook([&](const QByteArray &resolved) {
        ::unlink(resolved.constData());
        ASSERT_EQ(::link(QFile::encodeName(save).constData(), resolved.constData()), 0);
    });
    EXPECT_EQ(kindOf([&] { writeFile(out, "export", saves); }), ExportErrorKind::Refused);
    EXPECT_EQ(entries(dir.path()), (QStringList{u"career.sav"_s, u"out.csv"_s}));   // no temporary

    ::unlink(QFile::encodeName(out).constData());
    OutputFile::setBeforeReplaceHook([&](const QByteArray &resolved) {
        ASSERT_EQ(::symlink(QFile::encodeName(save).constData(), resolved.constData()), 0);
    });
    EXPECT_EQ(kindOf([&] { writeFile(out, "export", saves); }), std::nullopt);
    EXPECT_FALSE(QFileInfo(out).isSymLink());
    EXPECT_EQ(readAll(out), QByteArray("export"));
}

// A dangling symlink is written through, as the shell's `>` does; the link stays.
TEST_F(Door, DanglingSymlinkIsWrittenThrough)
{
    const QString link = dir.filePath(u"link.csv"_s);
    ASSERT_EQ(::symlink("made.csv", QFile::encodeName(link).constData()), 0);   // relative to its directory
    writeFile(link, "new", saves);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(dir.filePath(u"made.csv"_s)), QByteArray("new"));
}

// Several hard links stay one file; the owner, group and mode stay (the owner only as root).
TEST_F(Door, HardLinksOwnerAndModeStay)
{
    const QString a = dir.filePath(u"a.csv"_s), b = dir.filePath(u"b.csv"_s);
    writeFile(a, "old", saves);
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(a).constData(), 0604), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(a).constData(), 65534, 65534), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &before), 0);
    writeFile(b, "new content", saves);
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(readAll(a), QByteArray("new content"));
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_uid, before.st_uid);

    // A single-link file is replaced by a new one: owner and group are carried over where allowed.
    const QString single = dir.filePath(u"single.csv"_s);
    writeFile(single, "old", saves);
    if (!root)
        GTEST_SKIP() << "giving a file to another owner needs root";
    ASSERT_EQ(::chown(QFile::encodeName(single).constData(), 65534, 65534), 0);
    writeFile(single, "new", saves);
    struct stat replaced;
    ASSERT_EQ(::stat(QFile::encodeName(single).constData(), &replaced), 0);
    EXPECT_EQ(replaced.st_uid, 65534u);
    EXPECT_EQ(replaced.st_gid, 65534u);
}

// A name that came through U+FFFD would name another file: refused, nothing written.
TEST_F(Door, ReplacementCharacterInTheNameIsRefused)
{
    const QString other = dir.filePath(u"r\uFFFD.csv"_s);
    QFile existing(other);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("someone's file");
    existing.close();
    EXPECT_EQ(kindOf([&] { writeFile(other, "x", saves); }), ExportErrorKind::BadTarget);
    EXPECT_EQ(readAll(other), QByteArray("someone's file"));
}

// A signal in the middle of an export leaves no temporary file.
TEST_F(Door, SignalsLeaveNoTemporaryFile)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const QString out = dir.filePath(u"out.csv"_s);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OutputFile file(out, saves);
            file.write(QByteArray(100000, 'x'));
            ::raise(sig);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        EXPECT_EQ(entries(dir.path()), QStringList{u"career.sav"_s});
    }
}

TEST(TableFormat, FromTheFileNameAndByName)
{
    const struct
    {
        const char *path;
        std::optional<TableFormat> format;
    } cases[] = {
        {"out.csv", TableFormat::Csv},  {"OUT.XLSX", TableFormat::Xlsx}, {"dir.x/out.json", TableFormat::Json},
        {"a.b.xls", TableFormat::Xls},  {"out.txt", std::nullopt},       {"-", std::nullopt},
        {".xlsx", std::nullopt},        {"csv", std::nullopt},           {"dir.xlsx/out", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tableFormatOfPath(QString::fromUtf8(c.path)), c.format) << c.path;
    EXPECT_EQ(tableFormatNamed(u"JSON"), TableFormat::Json);
    EXPECT_EQ(tableFormatNamed(u"pdf"), std::nullopt);
}

// A write the door could not make names its file: the error knows it, and the window's wording
// says it in its first line; an error raised before the door (no file) says none.
TEST(ExportFailureText, NamesTheFileInItsFirstLine)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"missing/x.csv"_s);
    const ProtectedFiles none;
    PlayerTable table;
    table.create();
    for (int way = 0; way < 2; ++way) {
        try {
            if (way == 0)
                writeFile(target, "x", none);
            else
                writeTable(TableFormat::Csv, table, ExportOptions{}, target, none);
            ADD_FAILURE() << "written";
        } catch (const ExportError &e) {
            EXPECT_EQ(e.path(), target);
            const QString text = exportFailureText(e);
            EXPECT_EQ(text.section(u'\n', 0, 0), exportFailureSummary(e.kind()) + u"（文件："_s + target + u"）"_s)
                << text.toStdString();
        }
    }
    EXPECT_EQ(exportFailureText(ExportError(ExportErrorKind::Limit, u"too many rows"_s)).section(u'\n', 0, 0),
              exportFailureSummary(ExportErrorKind::Limit));
}

// The window's wording: one Chinese text per kind, first, then the technical detail.
TEST(ExportFailureText, ChineseFirstThenTheDetail)
{
    const ExportError refused(ExportErrorKind::Refused, u"refusing to write x: it is the loaded save file y"_s);
    const QString text = exportFailureText(refused);
    EXPECT_TRUE(text.startsWith(u"不能写入：这是已载入的存档"_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(refused.message()));
    QStringList seen;
    for (ExportErrorKind k : {ExportErrorKind::Refused, ExportErrorKind::BadTarget, ExportErrorKind::Open,
                              ExportErrorKind::Write, ExportErrorKind::Incomplete, ExportErrorKind::ClosedPipe, ExportErrorKind::Limit,
                              ExportErrorKind::Columns}) {
        EXPECT_FALSE(seen.contains(exportFailureSummary(k)));
        seen << exportFailureSummary(k);
    }
}

} // namespace
