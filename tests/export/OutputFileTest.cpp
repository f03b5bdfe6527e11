// Output targets: regular files through a temporary file, devices and FIFOs directly, the
// system's reason on failure, and the refusal to overwrite the loaded save.
#include "DoorTestSupport.h"
#include "export/OutputFile.h"
#include "export/Exporters.h"
#include "export/XlsxExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kestrel;
using namespace kestrel::doortest;
using namespace Qt::StringLiterals;

namespace {

// Every writer that puts a file somewhere, over the same targets.
struct Target
{
    // The name appears in test names; write puts output at the given path using one writer.
    const char *name;
    std::function<void(const QString &)> write;
};

void PrintTo(const Target &t, std::ostream *os) { *os << t.name; }

PlayerTable &smallTable()
{
    // Static and filled only on first use, so every target and test shares one single-row table
    // (UID 7, name Ann).
    static PlayerTable table;
    if (table.rowCount() == 0) {
        RowValues r;
        r[field::UID] = qint64(7);
        r[field::Name] = u"Ann"_s;
        table.appendRow(r);
    }
    return table;
}

std::vector<bool> nameAndUid()
{
    std::vector<bool> shown(kFieldCount, false);
    shown[field::UID] = shown[field::Name] = true;
    return shown;
}

class OutputTargets : public ::testing::TestWithParam<Target>
{
protected:
    QTemporaryDir dir;
};

TEST_P(OutputTargets, RegularFileReplacedWholeWithItsModeAndNoTemporaryLeft)
{
    const QString path = dir.filePath(u"out"_s);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    // Mode 0640 is set before the write, so the check below shows the replacement keeps the old
    // file's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    GetParam().write(path);
    EXPECT_NE(readAll(path), QByteArray("old contents"));
    EXPECT_FALSE(readAll(path).isEmpty());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the target remains, so any temporary used on the way is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out"_s});
}

// A rename over a device or a FIFO would replace it with a regular file.
TEST_P(OutputTargets, FifoIsWrittenDirectlyAndStaysAFifo)
{
    const QString fifo = dir.filePath(u"pipe"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    // The reader opens the FIFO in its own thread, because a POSIX open for writing on a FIFO
    // waits for a reader. It reads until the writer closes its end.
    std::thread reader([&] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
        ::close(fd);
    });
    GetParam().write(fifo);
    reader.join();
    EXPECT_FALSE(received.isEmpty());
    struct stat st;
    // lstat, not stat, so a symlink or regular file put in the FIFO's place would show up.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"pipe"_s});
}

TEST_P(OutputTargets, FailuresGiveTheSystemsReasonAndLeaveNoFile)
{
    // /dev/full accepts opens but fails writes with ENOSPC, so the message must carry that reason.
    // The check is skipped where the device does not exist.
    if (QFile::exists(u"/dev/full"_s)) {
        const QString message = errorOf([&] { GetParam().write(u"/dev/full"_s); });
        EXPECT_TRUE(message.contains(u"/dev/full: No space left on device"_s)) << message.toStdString();
    }
    const QString missing = dir.filePath(u"no-such-dir/out"_s);
    EXPECT_TRUE(errorOf([&] { GetParam().write(missing); }).endsWith(missing + u": No such file or directory"_s));
    EXPECT_TRUE(errorOf([&] { GetParam().write(dir.path()); }).endsWith(u": Is a directory"_s));
    // An empty path gets a fixed message rather than a system reason.
    EXPECT_EQ(errorOf([&] { GetParam().write(QString()); }), u"no output file given"_s);
    // None of the failures may leave a file or temporary in the directory.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, OutputTargets,
    ::testing::Values(Target{"writeOutput", [](const QString &t) { writeOutput(t, QByteArray(100000, 'k')); }},
                      Target{"csv", [](const QString &t) { exportCsv(smallTable(), t, {nameAndUid(), true, {}}); }},
                      Target{"biff", [](const QString &t) { exportBiff(smallTable(), t, {nameAndUid(), true, {}}); }},
                      Target{"xlsx", [](const QString &t) { exportXlsx(smallTable(), t, {nameAndUid(), true, {}}); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A failed write in the middle of a regular file keeps the old file and removes the temporary.
TEST(OutputFile, UncommittedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.csv"_s);
    writeOutput(path, "old");
    {
        // The OutputFile leaves scope without a commit. The old contents stay and the temporary it
        // wrote is removed.
        OutputFile out(path);
        out.write("half of the new");
        EXPECT_TRUE(QFile::exists(out.temporaryPath()));
    }
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out.csv"_s});
}

// Writing through a symlink replaces the file it names and keeps the link.
TEST(OutputFile, SymlinkTargetKeepsTheLink)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(u"real.csv"_s), link = dir.filePath(u"link.csv"_s);
    writeOutput(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    writeOutput(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), QByteArray("new"));
}

TEST(RefuseSameFile, TheSaveUnderAnyNameIsRefusedOthersPass)
{
    QTemporaryDir dir;
    const QString save = dir.filePath(u"career.sav"_s);
    writeOutput(save, "the career");
    const QString symlink = dir.filePath(u"link.sav"_s), hardLink = dir.filePath(u"hard.sav"_s);
    ASSERT_TRUE(QFile::link(save, symlink));
    ASSERT_EQ(::link(QFile::encodeName(save).constData(), QFile::encodeName(hardLink).constData()), 0);
    // Changing the working directory lets the bare name "career.sav" resolve to the save.
    QDir::setCurrent(dir.path());

    // The save's path, a symlink, a hard link, a relative name and a "./" path must all be
    // refused. errorOf returns "<no error>" when nothing is thrown, which the checks below compare
    // against.
    for (const QString &same : {save, symlink, hardLink, u"career.sav"_s, dir.path() + u"/./career.sav"_s}) {
        const QString message = errorOf([&] { refuseSameFile(same, save); });
        EXPECT_TRUE(message.contains(u"loaded save"_s)) << same.toStdString() << ": " << message.toStdString();
        // Nor through a link as the protected path.
        EXPECT_NE(errorOf([&] { refuseSameFile(same, symlink); }), u"<no error>"_s);
    }
    // A new file, an empty path and /dev/null are other files and must pass.
    for (const QString &other : {dir.filePath(u"new.csv"_s), QString(), u"/dev/null"_s}) {
        EXPECT_EQ(errorOf([&] { refuseSameFile(other, save); }), u"<no error>"_s) << other.toStdString();
    }
    // With no protected path given, nothing is refused.
    EXPECT_EQ(errorOf([&] { refuseSameFile(save, QString()); }), u"<no error>"_s);
    // The refused calls left the save's contents untouched.
    EXPECT_EQ(readAll(save), QByteArray("the career"));
}

} // namespace

namespace {

// One row more than a worksheet holds (the title's): refused before the file system is touched.
TEST(XlsxExport, MoreRowsThanAWorksheetHoldsAreRefused)
{
    PlayerTable table;
    // kXlsxMaxRows records plus the title row exceed the sheet by one, as the counts in the
    // message show. The empty directory shows the refusal comes before any file is made.
    table.reserve(int(kXlsxMaxRows));
    RowValues r;
    r[field::UID] = qint64(1);
    for (qint64 i = 0; i < kXlsxMaxRows; ++i)
        table.appendRow(r);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.xlsx"_s);
    std::vector<bool> shown(kFieldCount, false);
    shown[field::UID] = true;
    const QString message = errorOf([&] { exportXlsx(table, path, {shown, true, {}}); });
    EXPECT_TRUE(message.contains(u"1048576 records and the title need 1048577"_s)) << message.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
