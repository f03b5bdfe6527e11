// The start of a load from a path: the first timing line, clearing, the whole-file read.
#include "Fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

class ReadSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // What an earlier load left behind.
        m_data.names = TextList(QStringList{"old"});
        m_data.clubs = TextList(QStringList{"old club"});
        m_data.personOffsets.resize(2);
        m_data.firstNameIndex = {1};
        m_data.buffer = "old bytes";
        m_data.gameDate = QDate(2030, 5, 5);
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(sg::writeFile(path, bytes));
        return path;
    }

    void expectCleared() const
    {
        EXPECT_TRUE(m_data.names.isEmpty());
        EXPECT_TRUE(m_data.clubs.isEmpty());
        EXPECT_TRUE(m_data.personOffsets.empty());
        EXPECT_TRUE(m_data.firstNameIndex.isEmpty());
        EXPECT_TRUE(m_data.buffer.isEmpty());
    }

    QTemporaryDir m_dir;
    SaveData m_data;
    quint32 m_tick = 0;
    RunLog m_log{[this] { return m_tick += 5; }};
};

TEST_F(ReadSave, EmptyPathDoesNothingAtAll)
{
    EXPECT_FALSE(readSave(QString(), m_data, m_log));
    EXPECT_FALSE(readSave(QByteArray(), m_data, m_log));
    EXPECT_TRUE(m_log.lines().isEmpty());
    EXPECT_EQ(m_log.mark(), 0u);
    EXPECT_EQ(m_data.names.toStringList(), QStringList({"old"}));
    EXPECT_EQ(m_data.buffer, "old bytes");
}

TEST_F(ReadSave, FileThatCannotBeOpenedEndsTheLoadAfterClearing)
{
    for (const QString &path : {m_dir.filePath(QStringLiteral("missing.sav")), m_dir.path()}) {
        EXPECT_THROW(readSave(path, m_data, m_log), SaveFileError) << path.toStdString();
        expectCleared();
    }
    EXPECT_EQ(m_log.lines().size(), 2);   // only the "%d" line of each load
    EXPECT_EQ(m_data.gameDate, QDate(2030, 5, 5));
}

TEST_F(ReadSave, FileOf2GiBIsRefusedWithoutReadingIt)
{
    const QString path = m_dir.filePath(QStringLiteral("huge.sav"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (!f.resize(qint64(1) << 31))   // sparse: no disk space is used
            GTEST_SKIP() << "the file system refuses a 2 GiB sparse file";
    }
    try {
        readSave(path, m_data, m_log);
        FAIL() << "no error";
    } catch (const SaveFileError &e) {
        FAIL() << "a 2 GiB file is not a file that cannot be opened: " << e.what();
    } catch (const SaveError &e) {
        EXPECT_TRUE(e.what_().contains(QStringLiteral("2147483648 bytes"))) << e.what();
    }
    expectCleared();
}

TEST_F(ReadSave, CompleteLoadWritesTheWholeRunLog)
{
    sg::SaveLayout layout;
    const sg::SaveRecipe recipe = smallWorld();
    const QString path = write(QStringLiteral("small.sav"), sg::writeSave(recipe, &layout));
    m_tick = 1000;
    QDate seen;
    ASSERT_TRUE(readSave(path, m_data, m_log, [&seen](const QDate &d) { seen = d; }));

    // Ticks advance by 5 per reading; each timing line reads once before and once after appending.
    QStringList expected{QStringLiteral("1005"), QStringLiteral("打开文件 5")};
    expected << offsetLines(layout, 2) << QStringLiteral("加载名字 5");
    EXPECT_EQ(m_log.lines(), expected);
    EXPECT_EQ(m_log.lines().size(), 19);
    EXPECT_EQ(seen, QDate(2023, 1, 1));
    EXPECT_EQ(m_data.names.size(), recipe.names.size());
    EXPECT_EQ(m_data.personCount(), recipe.persons.size());
    EXPECT_EQ(m_data.buffer.size(), QFile(path).size());

    // The next load starts from the mark the last one left, and a file cut before the date keeps
    // the previous game date.
    const QString cut = write(QStringLiteral("cut.sav"), sg::writeSave(recipe).left(275));
    m_tick = 5000;
    EXPECT_THROW(readSave(cut, m_data, m_log), SaveError);
    EXPECT_EQ(m_log.lines().at(19), QString::number(5005 - 1030));
    EXPECT_EQ(m_log.lines().size(), 20);
    EXPECT_EQ(m_data.gameDate, QDate(2023, 1, 1));
    EXPECT_TRUE(m_data.names.isEmpty());
    EXPECT_EQ(m_data.buffer.size(), 275);
}

// A name that is not UTF-8 cannot be a QString: the byte form opens exactly the bytes it is given,
// also beside the file whose name is that name with U+FFFD in place of the stray byte.
TEST_F(ReadSave, ByteNameOpensTheFileOfExactlyThoseBytes)
{
    const QByteArray dir = QFile::encodeName(m_dir.path()) + '/';
    const struct { QByteArray name; QString firstName; } files[] = {
        {dir + "x\xfe.sav", QStringLiteral("Stray")},
        {dir + "x\xef\xbf\xbd.sav", QStringLiteral("Replaced")},
    };
    // QTemporaryDir cannot remove a name that is no QString: the files go here.
    struct Unlink
    {
        const decltype(files) &names;
        ~Unlink()
        {
            for (const auto &f : names)
                ::unlink(f.name.constData());
        }
    } unlink{files};
    QByteArray saves[2];
    for (int i = 0; i < 2; ++i) {
        sg::SaveRecipe recipe = smallWorld();
        recipe.names[0] = files[i].firstName.toUtf8();
        saves[i] = sg::writeSave(recipe);
        const int fd = ::open(files[i].name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << files[i].name.constData();
        ASSERT_EQ(::write(fd, saves[i].constData(), size_t(saves[i].size())), saves[i].size());
        ::close(fd);
    }
    for (int i = 0; i < 2; ++i) {
        SaveData data;
        ASSERT_TRUE(readSave(files[i].name, data, m_log)) << i;
        EXPECT_TRUE(data.buffer == saves[i]) << i;
        ASSERT_FALSE(data.names.isEmpty());
        EXPECT_EQ(data.names[0].toString(), files[i].firstName);
    }
}

} // namespace
