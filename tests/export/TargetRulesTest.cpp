// The shell's rules for output targets, and what a write that fails halfway leaves: descriptors
// named by path, files the user may not write, folders the user may not write, long names,
// in-place rewrites that reserve first and hold the stopping signals, and a workbook cut short.
#include "DoorTestSupport.h"
#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "export/WriteTable.h"
#include "export/XlsxExport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel;
using namespace kestrel::doortest;
using namespace Qt::StringLiterals;

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Runs `body` in a child process; returns its exit status as waitpid gives it.
int inChild(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

// The file size limit for one scope (restored after).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    struct rlimit m_old;
};

class TargetRules : public ProtectedSaveTest
{
};

// A name of a descriptor the process holds is that descriptor: written where it stands (so an
// appended log keeps what it held and stays the same file), and refused when it is the save.
TEST_F(TargetRules, DescriptorNamesWriteThroughTheHeldDescriptor)
{
    const QString log = dir.filePath(u"log"_s);
    writeOutput(log, "earlier lines\n", {});
    const ino_t logInode = inodeOf(log);
    for (const char *form : {"/dev/fd/%1", "/proc/self/fd/%1"}) {
        SCOPED_TRACE(form);
        // A pipe: nothing in /dev/fd can be created or renamed.
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        writeFile(QString::fromLatin1(form).arg(pipeEnds[1]), "through the pipe", saves);
        ::close(pipeEnds[1]);
        char got[64] = {};
        EXPECT_EQ(::read(pipeEnds[0], got, sizeof got), 16);
        EXPECT_STREQ(got, "through the pipe");
        ::close(pipeEnds[0]);

        // A file opened for appending, as `>> log` opens it.
        const int appending = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
        ASSERT_GE(appending, 0);
        writeFile(QString::fromLatin1(form).arg(appending), QByteArray("more\n"), saves);
        ::close(appending);

        // The save opened read-write, as `1<> career.sav` opens it.
        const int onSave = ::open(QFile::encodeName(save).constData(), O_RDWR);
        ASSERT_GE(onSave, 0);
        EXPECT_EQ(kindOf([&] { writeFile(QString::fromLatin1(form).arg(onSave), "x", saves); }),
                  ExportErrorKind::Refused);
        ::close(onSave);
    }
    EXPECT_EQ(readAll(log), QByteArray("earlier lines\nmore\nmore\n"));
    EXPECT_EQ(inodeOf(log), logInode);
    // A descriptor that is not open for writing is refused, and no file is made for it.
    EXPECT_EQ(kindOf([&] { writeFile(u"/dev/fd/987"_s, "x", saves); }), ExportErrorKind::Open);
    EXPECT_EQ(entries(dir.path()), (QStringList{u"career.sav"_s, u"log"_s}));
}

// A name as long as the system allows works: the temporary name beside it is short.
TEST_F(TargetRules, TheLongestValidNameIsWritten)
{
    const long max = ::pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
    const QString name = dir.filePath(QString(int(max > 0 ? max : 255) - 4, u'n') + u".csv"_s);
    writeFile(name, "old", saves);
    writeFile(name, "new", saves);
    EXPECT_EQ(readAll(name), QByteArray("new"));
    EXPECT_EQ(entries(dir.path()).size(), 2);
}

// As an ordinary user: a file the user may not write is refused like `>` and stays as it was; a
// writable file in a folder the user may not write is rewritten in place.
TEST_F(TargetRules, PermissionsAreTheShells)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another, ordinary user";
    const QString locked = dir.filePath(u"open/keep.csv"_s), inClosed = dir.filePath(u"closed/open.csv"_s);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"open"_s) && QDir(dir.path()).mkdir(u"closed"_s));
    writeOutput(locked, "keep me", {});
    writeOutput(inClosed, "old", {});
    const QByteArray openDir = QFile::encodeName(dir.filePath(u"open"_s));
    ASSERT_EQ(::chmod(openDir.constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(inClosed).constData(), 0666), 0);
    const ino_t inode = inodeOf(inClosed);

    const int status = inChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        QString message;
        if (kindOf([&] { writeOutput(locked, "replaced", {}); }, &message) != ExportErrorKind::Open)
            return 11;
        if (!message.endsWith(u": Permission denied"_s))
            return 12;
        if (kindOf([&] { writeOutput(inClosed, "new and longer", {}); }))
            return 13;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(locked), QByteArray("keep me"));
    EXPECT_EQ(readAll(inClosed), QByteArray("new and longer"));
    EXPECT_EQ(inodeOf(inClosed), inode);
    EXPECT_EQ(entries(dir.filePath(u"open"_s)), QStringList{u"keep.csv"_s});
    EXPECT_EQ(entries(dir.filePath(u"closed"_s)), QStringList{u"open.csv"_s});
}

class InPlace : public TargetRules
{
protected:
    void SetUp() override
    {
        TargetRules::SetUp();
        a = dir.filePath(u"a.csv"_s);
        b = dir.filePath(u"b.csv"_s);
        writeOutput(a, kOld, {});
        ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
    }
    static inline const QByteArray kOld = QByteArray(300000, 'o');
    QString a, b;
};

// The new size is reserved and the old bytes are all still there when the first byte goes in:
// the file is never cut first.
TEST_F(InPlace, NothingChangesBeforeTheNewContentIsComplete)
{
    const QByteArray shorter(100000, 'n');
    std::vector<QByteArray> seen;
    OutputFile::setInPlaceHook([&](qint64 written) {
        if (written == 0)
            seen.push_back(readAll(a));
    });
    writeFile(b, shorter, saves);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], kOld);
    EXPECT_EQ(readAll(a), shorter);
    EXPECT_EQ(entries(dir.path()), (QStringList{u"a.csv"_s, u"b.csv"_s, u"career.sav"_s}));
}

// A stopping signal during the copy waits until the file is whole, then ends the process as
// usual, leaving no temporary file.
TEST_F(InPlace, SignalsWaitUntilTheFileIsWhole)
{
    const QByteArray longer(500000, 'n');
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        writeOutput(a, kOld, {});   // in place: a and b stay one file
        const int status = inChild([&] {
            OutputFile::setInPlaceHook([&](qint64 written) {
                if (written == 65536)
                    ::kill(::getpid(), sig);
            });
            writeFile(b, longer, saves);
            return 0;
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(readAll(a), longer);
        EXPECT_EQ(entries(dir.path()), (QStringList{u"a.csv"_s, u"b.csv"_s, u"career.sav"_s}));
    }
}

// Over the file size limit before the copy: refused while the file is whole, and said so. A
// failure after the first byte changed says the file is incomplete, never that it is unchanged.
TEST_F(InPlace, FailuresSayWhatTheFileHolds)
{
    const QByteArray longer(500000, 'n');
    QString message;
    writeOutput(a, kOld, {});
    {
        OutputFile out(b, saves);
        out.write(longer);
        FileSizeLimit limit(400000);
        EXPECT_EQ(kindOf([&] { out.commit(); }, &message), ExportErrorKind::Write);
        EXPECT_TRUE(message.endsWith(u"File too large"_s)) << message.toStdString();
    }
    EXPECT_EQ(readAll(a), kOld);
    EXPECT_TRUE(exportFailureSummary(ExportErrorKind::Write).contains(u"原有文件保持不变"_s));

    std::optional<FileSizeLimit> cut;
    OutputFile::setInPlaceHook([&](qint64 written) {
        if (written == 65536)
            cut.emplace(rlim_t(written));
    });
    EXPECT_EQ(kindOf([&] { writeFile(b, longer, saves); }, &message), ExportErrorKind::Incomplete);
    cut.reset();
    EXPECT_TRUE(message.contains(u"is now incomplete"_s)) << message.toStdString();
    EXPECT_FALSE(exportFailureSummary(ExportErrorKind::Incomplete).contains(u"保持不变"_s));
    EXPECT_EQ(readAll(a).left(65536), longer.left(65536));
    EXPECT_EQ(entries(dir.path()), (QStringList{u"a.csv"_s, u"b.csv"_s, u"career.sav"_s}));
}

PlayerTable &noisyTable()
{
    static PlayerTable table;
    if (table.rowCount() == 0) {
        QRandomGenerator random(7);
        for (int i = 0; i < 4000; ++i) {
            RowValues r;
            r[field::UID] = qint64(random.bounded(1 << 30));
            QString name;
            for (int k = 0; k < 24; ++k)
                name += QChar(u'a' + random.bounded(26));
            r[field::Name] = name;
            table.appendRow(r);
        }
    }
    return table;
}

// The workbook goes through the door like every other format: when it replaces the target, the
// target's folder holds only the door's temporary file beside it, and afterwards nothing else.
TEST_F(TargetRules, TheWorkbookGoesThroughTheDoorAlone)
{
    const QString out = dir.filePath(u"out.xlsx"_s);
    QStringList during;
    OutputFile::setBeforeReplaceHook([&](const QByteArray &) { during = entries(dir.path()); });
    std::vector<bool> shown(kFieldCount, false);
    shown[field::UID] = shown[field::Name] = true;
    exportXlsx(noisyTable(), out, {shown, true, {}}, saves);
    ASSERT_EQ(during.size(), 2);   // by name: the temporary file first
    EXPECT_TRUE(during[0].startsWith(u".kestrel-"_s)) << during[0].toStdString();
    EXPECT_EQ(during[1], u"career.sav"_s);
    EXPECT_TRUE(readAll(out).startsWith("PK"));
    EXPECT_EQ(entries(dir.path()), (QStringList{u"career.sav"_s, u"out.xlsx"_s}));
}

// A workbook the file size limit cuts short is an error, and the earlier file stays whole.
TEST_F(TargetRules, AWorkbookCutShortKeepsTheEarlierFile)
{
    const QString out = dir.filePath(u"prev.xlsx"_s);
    std::vector<bool> shown(kFieldCount, false);
    shown[field::UID] = shown[field::Name] = true;
    exportXlsx(noisyTable(), out, {shown, true, {}}, saves);
    const QByteArray earlier = readAll(out);
    ASSERT_GT(earlier.size(), 40000);
    {
        FileSizeLimit limit(rlim_t(earlier.size() / 2));
        EXPECT_EQ(kindOf([&] { exportXlsx(noisyTable(), out, {shown, false, {}}, saves); }), ExportErrorKind::Write);
    }
    EXPECT_EQ(readAll(out), earlier);
    EXPECT_EQ(entries(dir.path()), (QStringList{u"career.sav"_s, u"prev.xlsx"_s}));
}

} // namespace
