// Reading stops once the walk's verdict on the bytes read can no longer change: a stream, or a
// regular file larger than the probe, whose first kReadProbeSize bytes end the walk without their
// number deciding anything is read no further; anything whose verdict hangs on later bytes is read
// whole. Either way the load ends exactly as the walk over every byte in memory does. The read
// reports its progress in chunks and stops between two when asked.
#include "Fixtures.h"
#include "RecordedSteps.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

constexpr qint64 P = kReadProbeSize;
// Inputs whose reading stops are this long: far more than the probe and a pipe's capacity.
constexpr int kLong = 4 << 20;

// readSave over a file name, kept like walk() keeps the walk over bytes.
std::unique_ptr<Walked> load(const QByteArray &fileName)
{
    auto w = std::make_unique<Walked>();
    try {
        readSave(fileName, w->data, w->log);
    } catch (const SaveError &e) {
        w->error = e;
    }
    return w;
}

// The load from a file ends as the walk over the same bytes in memory: the same error (offset
// and message), the same run log after the load's first timing line, the same lists.
void expectSameEnd(const Walked &loaded, const Walked &inMemory)
{
    ASSERT_EQ(bool(loaded.error), bool(inMemory.error)) << (loaded.error ? loaded.error->what() : "complete");
    if (loaded.error) {
        EXPECT_EQ(loaded.error->offset(), inMemory.error->offset());
        EXPECT_EQ(loaded.error->message(), inMemory.error->message());
    }
    ASSERT_FALSE(loaded.log.lines().isEmpty());
    EXPECT_EQ(loaded.log.lines().first(), QStringLiteral("0"));
    EXPECT_EQ(loaded.log.lines().mid(1), inMemory.log.lines());
    const SaveData &a = loaded.data, &b = inMemory.data;
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.personOffsets, b.personOffsets);
    EXPECT_EQ(a.playerOffsets, b.playerOffsets);
    EXPECT_EQ(a.clubs, b.clubs);
    EXPECT_EQ(a.clubSectionEnd, b.clubSectionEnd);
    EXPECT_EQ(a.nations, b.nations);
    EXPECT_EQ(a.firstNameIndex, b.firstNameIndex);
    EXPECT_EQ(a.secondNameIndex, b.secondNameIndex);
    EXPECT_EQ(a.commonNameIndex, b.commonNameIndex);
    EXPECT_EQ(a.gameDate, b.gameDate);
    EXPECT_EQ(a.position, b.position);
}

// A pipe that a thread fills with `bytes` repeated up to `total` bytes, or until its read end is
// closed; path() names the read end.
class PipeFeed
{
public:
    PipeFeed(const QByteArray &bytes, qint64 total)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
        m_read = fds[0];
        m_write = fds[1];
        m_writer = std::thread([this, bytes, total] {
            // The reader may go before the end: the write then fails with EPIPE, not the signal.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            while (m_written < total) {
                const qint64 at = m_written % bytes.size();
                const qint64 chunk = std::min<qint64>(bytes.size() - at, total - m_written);
                const ssize_t n = ::write(m_write, bytes.constData() + at, size_t(chunk));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                m_written += n;
            }
            ::close(m_write);
        });
    }
    ~PipeFeed() { finish(); }

    QByteArray path() const { return "/dev/fd/" + QByteArray::number(m_read); }
    int readEnd() const { return m_read; }

    // Closes the read end and returns how many bytes went into the pipe: at most a pipe's
    // capacity more than the reader took.
    qint64 finish()
    {
        if (m_read >= 0)
            ::close(m_read);
        m_read = -1;
        if (m_writer.joinable())
            m_writer.join();
        return m_written;
    }

private:
    int m_read = -1;
    int m_write = -1;
    qint64 m_written = 0;
    std::thread m_writer;
};

// Standard input is `fd` while this lives.
class StandardInputFrom
{
public:
    explicit StandardInputFrom(int fd)
        : m_saved(::dup(STDIN_FILENO))
    {
        ::dup2(fd, STDIN_FILENO);
    }
    ~StandardInputFrom()
    {
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }

private:
    int m_saved;
};

// ---- Inputs larger than the probe, each read from a file and through a pipe ----

struct InputCase
{
    const char *name;
    std::function<QByteArray()> bytes;
    bool stops;               // reading stops after the probe
    const char *probeEnds;    // what the walk over the probe's bytes alone ends with
};

void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

// Room before the club section: elements of the fifth unknown section (99 zero bytes each).
sg::SaveRecipe padded(sg::SaveRecipe recipe, qint64 bytes)
{
    recipe.unknownCounts[4] += qint32(bytes / 99);
    return recipe;
}

// The first club's trailer, reached by the walk over the probe only when the club resync search
// runs into the probe's end: then the next club's record is not found and these bytes give a
// club name length out of range (the club section ends), no competitions, two nations and a
// nation name length out of range, an end no later byte could change. Over the whole file the
// search finds the second club 2992 bytes on and the save walks to the end.
QByteArray resyncAcrossTheProbeEnd()
{
    QByteArray trailer(2992, char(0x91));
    auto put = [&trailer](qint64 at, QByteArray bytes) { trailer.replace(at, bytes.size(), bytes); };
    put(8, QByteArray("\xE8\x03\x00\x00", 4));    // club 1: name length 1000
    put(12, QByteArray(4, '\0'));                  // competition count 0
    put(22, QByteArray("\x02\x00", 2));            // nation count 2
    put(30, QByteArray("\xE8\x03\x00\x00", 4));    // nation 0: name length 1000
    sg::SaveRecipe recipe = smallWorld();
    recipe.clubs[0].trailer = trailer;
    // The trailer starts about 1500 bytes before the probe's end.
    const qint64 at = sg::writeSave(recipe).indexOf(trailer);
    recipe = padded(recipe, P - 1500 - at);
    const QByteArray bytes = sg::writeSave(recipe);
    const qint64 s = bytes.indexOf(trailer);
    if (!(s + 40 < P && s + trailer.size() > P))
        throw std::logic_error("the club trailer is not across the probe's end");
    return bytes;
}

const InputCase kInputs[] = {
    // Verdicts that no later byte changes.
    {"Zeros", [] { return QByteArray(kLong, '\0'); }, true, "these bytes are not a save"},
    {"NameLengthOutOfRange",
     [] {
         sg::SaveRecipe r = smallWorld();
         r.nameLengthOverrides = {1000};
         r.trailerBytes = kLong;
         return sg::writeSave(r);
     },
     true, "name 0: length 1000 is outside"},
    {"NationNameLengthOutOfRange",
     [] {
         sg::SaveRecipe r = smallWorld();
         r.nations[0].nameLength = 1000;
         r.trailerBytes = kLong;
         return sg::writeSave(r);
     },
     true, "nation 0: name length 1000 is outside"},
    {"WalkMovedBeforeTheFile",
     [] {
         sg::SaveRecipe r = smallWorld();
         r.unknownCounts[0] = -1000;
         r.trailerBytes = kLong;
         return sg::writeSave(r);
     },
     true, "negative offset"},
    // Verdicts that hang on bytes after the probe: the probe's walk ends where the size decides,
    // at a count against the bytes left, a read past the end, the end of the anchor search, of
    // the header text or of a club resync search.
    {"DemoSave", [] { return sg::writeSave(sg::demoRecipe()); }, false, ""},
    {"PersonCountPastTheProbe",
     [] {
         sg::SaveRecipe r = smallWorld();
         const sg::Person tailed = r.persons[1];
         r.persons.resize(size_t(P / 88 + 100), tailed);
         return sg::writeSave(r);
     },
     false, "that many records take"},
    {"PersonCountPastTheEnd",
     [] {
         sg::SaveRecipe r = smallWorld();
         r.personCountOverride = 20000;
         r.trailerBytes = int(P + P / 2);
         return sg::writeSave(r);
     },
     false, "person count 20000: that many records"},
    {"NameTableAcrossTheProbeEnd",
     [] {
         sg::SaveRecipe r = smallWorld();
         for (int i = 0; i < P / 254 + 50; ++i)
             r.names.append(QByteArray(250, char('a' + i % 26)));
         return sg::writeSave(r);
     },
     false, "past the end of the file"},
    {"NationSectionPastTheProbe", [] { return sg::writeSave(padded(smallWorld(), P + 4000)); }, false,
     "past the end of the file"},
    {"AnchorPastTheProbe",
     [] {
         sg::SaveRecipe r = smallWorld();
         r.beforeAnchor = QByteArray(P + 1000, char(0x90));
         return sg::writeSave(r);
     },
     false, "manager anchor"},
    {"HeaderTextWithoutZeroInTheProbe",
     [] { return QByteArray(P - 5, 'A') + "\n-\nLi" + "\nWei" + QByteArray(100, '\0'); }, false,
     "second-to-last line"},
    {"ClubResyncAcrossTheProbeEnd", resyncAcrossTheProbeEnd, false, "nation 0: name length 1000 is outside"},
};

class ReadStop : public ::testing::TestWithParam<InputCase> {};

TEST_P(ReadStop, EndsAsTheWalkOverEveryByteAndReadsOnlyWhatDecides)
{
    const InputCase &c = GetParam();
    const QByteArray bytes = c.bytes();
    ASSERT_GT(bytes.size(), P);
    // The walk over the probe's bytes alone ends early, so the probe decides something.
    const auto probe = walk(bytes.left(P));
    ASSERT_TRUE(probe->error);
    EXPECT_TRUE(probe->error->what_().contains(QLatin1String(c.probeEnds))) << probe->error->what();
    const auto inMemory = walk(bytes);
    const QByteArray read = c.stops ? bytes.left(P) : bytes;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("input.sav"));
    ASSERT_TRUE(sg::writeFile(path, bytes));
    {
        SCOPED_TRACE("regular file");
        const auto loaded = load(QFile::encodeName(path));
        expectSameEnd(*loaded, *inMemory);
        EXPECT_TRUE(loaded->data.buffer == read) << loaded->data.buffer.size();
    }
    {
        SCOPED_TRACE("pipe");
        PipeFeed feed(bytes, bytes.size());
        const auto loaded = load(feed.path());
        const qint64 written = feed.finish();
        expectSameEnd(*loaded, *inMemory);
        EXPECT_TRUE(loaded->data.buffer == read) << loaded->data.buffer.size();
        if (c.stops) {
            EXPECT_LT(written, bytes.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Input, ReadStop, ::testing::ValuesIn(kInputs),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Steps of the read ----

// A file is read in chunks of at most 2 MiB, each reported against the file's size, and a stop
// asked for after one ends the read there; a stream the same, its total not counted.
TEST(ReadSteps, EveryChunkIsReportedAndTheReadStopsWhenAsked)
{
    const QByteArray bytes = sg::writeSave(sg::demoRecipe()) + QByteArray(kLong, '\0');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("input.sav"));
    ASSERT_TRUE(sg::writeFile(path, bytes));
    const qint64 size = bytes.size();
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "pipe" : "regular file");
        const QString phase = QStringLiteral("读取存档文件 of %1").arg(stream ? 0 : size);
        {
            std::unique_ptr<PipeFeed> feed;
            if (stream)
                feed = std::make_unique<PipeFeed>(bytes, size);
            support::RecordedSteps steps;
            SaveData data;
            RunLog log;
            ASSERT_TRUE(readSaveFile(stream ? feed->path() : QFile::encodeName(path), data, log, &steps));
            EXPECT_TRUE(data.buffer == bytes);
            EXPECT_EQ(steps.phases, QStringList{phase});
            ASSERT_GE(steps.steps.size(), 3u);
            EXPECT_EQ(steps.steps.back(), size);
            for (size_t i = 0; i < steps.steps.size(); ++i) {
                const qint64 before = i ? steps.steps[i - 1] : 0;
                EXPECT_GT(steps.steps[i], before);
                EXPECT_LE(steps.steps[i] - before, qint64(2) << 20);
            }
        }
        {
            std::unique_ptr<PipeFeed> feed;
            if (stream)
                feed = std::make_unique<PipeFeed>(bytes, size);
            support::RecordedSteps steps(qint64(1) << 20);
            SaveData data;
            RunLog log;
            EXPECT_THROW(readSaveFile(stream ? feed->path() : QFile::encodeName(path), data, log, &steps), WorkCancelled);
            ASSERT_FALSE(steps.steps.empty());
            EXPECT_GE(steps.steps.back(), qint64(1) << 20);   // no chunk after the one the stop came at
            EXPECT_LT(steps.steps.back(), size);
            EXPECT_EQ(std::count_if(steps.steps.begin(), steps.steps.end(), [](qint64 s) { return s >= (qint64(1) << 20); }), 1);
        }
    }
}

// ---- Zeros far beyond the probe: the not-a-save verdict of a small zero file, after the probe ----

TEST(ReadStopZeros, EveryKindOfInputEndsAfterTheProbeAsASmallZeroFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("small.sav"));
    ASSERT_TRUE(sg::writeFile(small, QByteArray(4096, '\0')));
    const auto expected = load(QFile::encodeName(small));
    ASSERT_TRUE(expected->error);
    EXPECT_EQ(expected->error->offset(), 0x1A6);
    EXPECT_TRUE(expected->error->what_().contains(QLatin1String("not a save")));

    const QByteArray sparse = QFile::encodeName(dir.filePath(QStringLiteral("sparse.sav")));
    {
        QFile f(QFile::decodeName(sparse));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (!f.resize(qint64(3) << 29))   // 1.5 GiB, sparse: no disk space is used
            GTEST_SKIP() << "the file system refuses a 1.5 GiB sparse file";
    }
    constexpr qint64 kPiped = qint64(64) << 20;
    const QByteArray zeroChunk(1 << 16, '\0');

    struct Source
    {
        const char *name;
        std::function<std::unique_ptr<Walked>()> run;
    };
    const Source sources[] = {
        {"/dev/zero", [] { return load("/dev/zero"); }},
        {"sparse file", [&] { return load(sparse); }},
        {"sparse file as standard input",
         [&] {
             const int fd = ::open(sparse.constData(), O_RDONLY | O_CLOEXEC);
             StandardInputFrom in(fd);
             ::close(fd);
             return load("-");
         }},
        {"pipe",
         [&] {
             PipeFeed feed(zeroChunk, kPiped);
             auto loaded = load(feed.path());
             EXPECT_LT(feed.finish(), kPiped);
             return loaded;
         }},
        {"pipe as standard input",
         [&] {
             PipeFeed feed(zeroChunk, kPiped);
             std::unique_ptr<Walked> loaded;
             {
                 StandardInputFrom in(feed.readEnd());
                 loaded = load("-");
             }
             EXPECT_LT(feed.finish(), kPiped);
             return loaded;
         }},
    };
    for (const Source &source : sources) {
        SCOPED_TRACE(source.name);
        const auto loaded = source.run();
        ASSERT_TRUE(loaded->error);
        EXPECT_EQ(loaded->error->offset(), expected->error->offset());
        EXPECT_EQ(loaded->error->message(), expected->error->message());
        EXPECT_EQ(loaded->log.lines(), expected->log.lines());
        EXPECT_EQ(loaded->data.position, expected->data.position);
        EXPECT_TRUE(loaded->data.buffer == QByteArray(P, '\0')) << loaded->data.buffer.size();
    }
}

} // namespace
