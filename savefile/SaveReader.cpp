#include "SaveReader.h"

#include "SaveError.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string.h>   // memmem
#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrel {

namespace {

// Offsets of the format are 32-bit; a file this large cannot be a save.
constexpr qint64 kMaxFileSize = qint64(1) << 31;

// Fixed header fields.
constexpr qint64 kDateDaysAt = 273;
constexpr qint64 kDateYearsAt = 275;
constexpr qint64 kNameTableAt = 295;
constexpr int kMaxNameLength = 255;
constexpr int kMaxAnchorName = 256;          // the manager's names are searched in 256-byte buffers
constexpr qint64 kAnchorTail = 256;          // the anchor search stops S - 256 bytes in
constexpr qint64 kClubCandidates = 3001;
constexpr qint64 kNationCandidates = 513;
constexpr int kIndexEntrySize = 16;

// The bytes a record takes when every length and count in it is zero. A count whose records
// cannot fit in the bytes left cannot be real; refusing it keeps crafted counts from running a
// loop (and its resync searches) billions of times.
constexpr qint64 kMinPerson = kPersonBlockSize + 1 + 2;
constexpr qint64 kMinPlayer = kPlayerBlockSize;
constexpr qint64 kMinThreeStrings = 4 + (4 + 1) + (4 + 1) + (4 + 3);
constexpr qint64 kMinClub = 8 + 4 + 1 + 4 + 1 + 4 + 4 + 336;
constexpr qint64 kMinCompetition = 4 + 3 * (4 + 1) + 13 + 4 + 23;
constexpr qint64 kMinNation = 2 + (4 + 1) + (4 + 1) + (4 + 1);

QString hexOffset(qint64 offset)
{
    return offset < 0 ? QStringLiteral("-0x") + RunLog::hex(quint64(-offset))
                      : QStringLiteral("0x") + RunLog::hex(quint64(offset));
}

// The log formats print 32-bit values: a position the walk moved before the start of the file
// (negative counts move it backward) prints as the format's unsigned 32-bit number would.
QString logHex(qint64 value)
{
    return RunLog::hex(quint32(value));
}

// What a read is for, formatted only when the read fails ("person %1: tail count n").
struct What
{
    const char *text;
    qint64 index = -1;

    QString toString() const
    {
        const QString s = QString::fromUtf8(text);
        return index >= 0 ? s.arg(index) : s;
    }
};

// Bounds-checked little-endian reads over the save buffer, with the walk position. Reads never
// move the position; the walk moves it explicitly, exactly as the layout adds up sizes.
//
// The reader also notes whether the buffer's size has decided anything: a read refused because it
// would pass the end, a count whose records do not fit in the bytes left, a search cut short by
// the end, a header text without a zero byte. A walk that stops with an error and without that
// note stops exactly the same way over any longer buffer that starts with the same bytes. Every look at the
// size goes through the accessors below, which note it only where a larger size could give
// another answer; leftForReserve() and hasForReserve() are hints for memory only and note nothing.
class ByteReader
{
public:
    explicit ByteReader(const QByteArray &buffer)
        : m_data(reinterpret_cast<const uchar *>(buffer.constData()))
        , m_size(buffer.size())
    {
    }

    qint64 size() const { m_sizeUsed = true; return m_size; }
    bool sizeUsed() const { return m_sizeUsed; }
    const uchar *data() const { return m_data; }
    qint64 pos() const { return m_pos; }
    void setPos(qint64 pos) { m_pos = pos; }
    void skip(qint64 n) { m_pos += n; }
    qint64 left() const { m_sizeUsed = true; return m_size - m_pos; }
    qint64 leftForReserve() const { return m_size - m_pos; }

    // Whether n bytes fit between the walk position and the end.
    bool fitsLeft(qint64 n) const
    {
        if (Q_LIKELY(n <= m_size - m_pos))
            return true;
        m_sizeUsed = true;
        return false;
    }

    bool has(qint64 at, qint64 n) const
    {
        if (at < 0 || n < 0)
            return false;   // no size makes these readable
        if (Q_LIKELY(at <= m_size && n <= m_size - at))
            return true;
        m_sizeUsed = true;
        return false;
    }

    // The smaller of `end` and the size.
    qint64 clampToSize(qint64 end) const
    {
        if (end <= m_size)
            return end;
        m_sizeUsed = true;
        return m_size;
    }

    // The offset of the buffer's first zero byte; the size when there is none.
    qint64 firstZero() const
    {
        if (const void *zero = std::memchr(m_data, 0, size_t(m_size)))
            return static_cast<const uchar *>(zero) - m_data;
        m_sizeUsed = true;
        return m_size;
    }

    void require(qint64 at, qint64 n, const What &what) const
    {
        if (Q_LIKELY(has(at, n)))
            return;
        fail(at, n, what);
    }

    [[noreturn]] Q_DECL_COLD_FUNCTION void fail(qint64 at, qint64 n, const What &what) const
    {
        const QString reason = at < 0
            ? QStringLiteral("read of %1 bytes at a negative offset, before the start of the file").arg(n)
            : QStringLiteral("read of %1 bytes past the end of the file (size %2)").arg(n).arg(m_size);
        throw SaveError(at, what.toString() + QStringLiteral(": ") + reason);
    }

    // Unchecked reads; callers test has() first.
    quint8 u8At(qint64 at) const { return m_data[at]; }
    quint16 u16At(qint64 at) const { return qFromLittleEndian<quint16>(m_data + at); }
    qint32 i32At(qint64 at) const { return qFromLittleEndian<qint32>(m_data + at); }

    // Checked reads at the walk position.
    quint8 u8(const What &what) const { require(m_pos, 1, what); return u8At(m_pos); }
    quint16 u16(const What &what) const { require(m_pos, 2, what); return u16At(m_pos); }
    qint32 i32(const What &what) const { require(m_pos, 4, what); return i32At(m_pos); }

    // Whether n bytes at `at` are in the buffer.
    bool hasForReserve(qint64 at, qint64 n) const { return at >= 0 && n >= 0 && at <= m_size && n <= m_size - at; }

    // The bytes of the text in the n bytes at the walk position: up to a zero byte inside them.
    QByteArrayView textBytes(qint64 n, const What &what) const
    {
        if (n == 0)
            return {};
        require(m_pos, n, what);
        const char *p = reinterpret_cast<const char *>(m_data + m_pos);
        const void *zero = std::memchr(p, 0, size_t(n));
        return QByteArrayView(p, zero ? static_cast<const char *>(zero) - p : n);
    }

private:
    const uchar *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
    mutable bool m_sizeUsed = false;
};

// The manager's names in the header text, the bytes before the buffer's first zero byte.
ManagerNames managerNamesIn(const ByteReader &r)
{
    const char *text = reinterpret_cast<const char *>(r.data());
    const qint64 end = r.firstZero();

    // Spaces count as line feeds, so "\r " is one CR LF break. CR, LF and space are ASCII and never
    // part of a multi-byte sequence, so cutting the bytes before decoding gives the same lines as
    // decoding first; only the two names are decoded (malformed sequences become U+FFFD).
    auto isBreak = [](char c) { return c == '\n' || c == '\r' || c == ' '; };
    ManagerNames names;
    int wanted = 0;         // 0: looking for "-", 1: the first name, 2: the second name
    qint64 dashAt = 0;
    qint64 start = 0;
    while (start < end) {   // a break at the very end adds no empty line
        qint64 stop = start;
        while (stop < end && !isBreak(text[stop]))
            ++stop;
        const QByteArrayView line(text + start, stop - start);
        qint64 next = stop + 1;
        if (stop < end && text[stop] == '\r' && next < end && (text[next] == '\n' || text[next] == ' '))
            ++next;
        if (wanted == 0) {
            if (line == "-") {
                wanted = 1;
                dashAt = start;
            }
        } else {
            const QByteArray decoded = QString::fromUtf8(line).toUtf8();
            if (wanted == 1) {
                names.first = decoded;
                wanted = 2;
            } else {
                names.second = decoded;
                return names;
            }
        }
        start = std::min(next, end);
    }
    if (wanted == 1)
        throw SaveError(dashAt, QStringLiteral("header: the \"-\" line is the last line of the header text; the "
                                               "manager's names are missing"));
    if (wanted == 2)
        throw SaveError(dashAt, QStringLiteral("header: the \"-\" line is the second-to-last line of the header "
                                               "text; the manager's second name is missing"));
    return names;
}

class Walker
{
public:
    Walker(SaveData &data, RunLog &log)
        : m_data(data)
        , m_log(log)
        , m_r(data.buffer)
    {
    }

    ByteReader &reader() { return m_r; }

    // Every section in order, up to the index tables; throws SaveError where the walk ends early.
    void walk(const GameDateCallback &gameDateSet, WorkSteps *steps = nullptr);

    void header(const GameDateCallback &gameDateSet);
    void nameTable();
    void reserveNames(qint32 count);
    void people();
    void players();
    void unknownSections();
    void threeStrings();
    void clubs();
    void competitions();
    void nations();
    void anchorAndTables();

private:
    void requireFits(qint64 count, qint64 minSize, const char *what) const;
    void requireProgress(qint64 start, const char *what, qint64 index) const;
    qint32 nameLength(const What &what);
    bool clubShape(qint64 c) const;
    std::optional<qint64> clubResync(qint64 s, std::optional<qint32> id) const;
    bool nationCandidate(qint64 c, qint32 id) const;
    std::optional<qint64> anchorPass(const QByteArray &x, const QByteArray &y, qint64 start) const;
    void indexTable(QList<qint32> &table, const char *countWhat, const char *entryWhat);

    SaveData &m_data;
    RunLog &m_log;
    ByteReader m_r;
    ManagerNames m_names;
};

void Walker::requireFits(qint64 count, qint64 minSize, const char *what) const
{
    if (count <= 0 || m_r.fitsLeft(count * minSize))
        return;
    throw SaveError(m_r.pos(), QStringLiteral("%1 %2: that many records take at least %3 bytes (%4 each), "
                                              "but %5 bytes are left")
                                   .arg(QString::fromUtf8(what)).arg(count).arg(count * minSize).arg(minSize)
                                   .arg(std::max<qint64>(m_r.left(), 0)));
}

void Walker::requireProgress(qint64 start, const char *what, qint64 index) const
{
    if (m_r.pos() > start)
        return;
    throw SaveError(start, QStringLiteral("%1 %2: the record starting here ends at %3, which does not move "
                                          "the walk forward")
                               .arg(QString::fromUtf8(what)).arg(index).arg(hexOffset(m_r.pos())));
}

// Reads a name length (table, club or nation name), moves over it and checks 0..255.
qint32 Walker::nameLength(const What &what)
{
    const qint32 length = m_r.i32(what);
    m_r.skip(4);
    if (length < 0 || length > kMaxNameLength)
        throw SaveError(m_r.pos() - 4, QStringLiteral("%1 %2 is outside 0 to %3").arg(what.toString()).arg(length)
                                           .arg(kMaxNameLength));
    return length;
}

void Walker::header(const GameDateCallback &gameDateSet)
{
    m_names = managerNamesIn(m_r);

    m_r.setPos(kDateDaysAt);
    const quint16 days = m_r.u16({"game date: day count"});
    m_r.setPos(kDateYearsAt);
    const quint8 years = m_r.u8({"game date: year count"});
    m_data.gameDate = gameDateFrom(days, years);
    if (gameDateSet)
        gameDateSet(m_data.gameDate);
    m_log.timing(QStringLiteral("打开文件 %d"));
}

void Walker::nameTable()
{
    m_r.setPos(kNameTableAt);
    m_log.append(QStringLiteral("AllName 0x") + logHex(m_r.pos()));
    const qint32 count = m_r.i32({"name count"});
    m_r.skip(4);
    reserveNames(count);
    for (qint32 i = 0; i < count; ++i) {
        const qint32 length = nameLength({"name %1: length", i});
        m_data.names.appendUtf8(m_r.textBytes(length, {"name %1: text", i}));
        m_r.skip(length);
    }
}

// Room for the names the walk keeps, allocated once before it: as many as there are up to the
// first length or text the walk refuses, and their bytes, at least the UTF-16 units they decode
// to. A hint for memory only: it notes nothing of the buffer's size.
void Walker::reserveNames(qint32 count)
{
    qint64 at = m_r.pos();
    qint64 names = 0, bytes = 0;
    for (; names < count; ++names) {
        if (!m_r.hasForReserve(at, 4))
            break;
        const qint32 length = m_r.i32At(at);
        if (length < 0 || length > kMaxNameLength || !m_r.hasForReserve(at + 4, length))
            break;
        bytes += length;
        at += 4 + qint64(length);
    }
    m_data.names.reserve(names, bytes);
}

void Walker::people()
{
    m_r.skip(8);
    const qint32 count = m_r.i32({"person count"});
    m_log.append(QStringLiteral("PeopleList 0x") + logHex(m_r.pos()));
    m_r.skip(5);
    requireFits(count, kMinPerson, "person count");
    if (count > 0)
        m_data.personOffsets.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        m_r.require(m_r.pos(), kPersonBlockSize, {"person %1: block", i});
        m_data.personOffsets.push_back(quint32(m_r.pos()));
        m_r.skip(kPersonBlockSize);
        const quint8 triples = m_r.u8({"person %1: tail count n", i});
        m_r.skip(1 + 3 * qint64(triples));
        const quint16 eights = m_r.u16({"person %1: tail count m", i});
        m_r.skip(2 + 8 * qint64(eights));
    }
}

void Walker::players()
{
    m_r.skip(8);
    const qint32 count = m_r.i32({"player count"});
    m_r.skip(4);
    m_log.append(QStringLiteral("playerList 0x%1 %2").arg(logHex(m_r.pos()), logHex(count)));
    requireFits(count, kMinPlayer, "player count");
    if (count > 0)
        m_data.playerOffsets.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        m_r.require(m_r.pos(), kPlayerBlockSize, {"player %1: block", i});
        m_data.playerOffsets.push_back(quint32(m_r.pos()));
        m_r.skip(kPlayerBlockSize);
    }
}

void Walker::unknownSections()
{
    static const char *const counts[5] = {"unknown section 1: count", "unknown section 2: count",
                                          "unknown section 3: count", "unknown section 4: count",
                                          "unknown section 5: count"};
    static const qint64 sizes[5] = {39, 7, 7, 7, 99};
    m_log.append(QStringLiteral("未知1 0x") + logHex(m_r.pos()));
    for (int k = 0; k < 5; ++k) {
        m_r.skip(8);
        const qint32 count = m_r.i32({counts[k]});
        // Counts are added as they are: a negative one moves the position backward, and the next
        // read's bounds test decides.
        m_r.skip(4 + qint64(count) * sizes[k]);
        if (k < 4)
            m_log.append(QStringLiteral("未知%1 0x%2").arg(k + 2).arg(logHex(m_r.pos())));
    }
}

void Walker::threeStrings()
{
    m_r.skip(8);
    const qint32 count = m_r.i32({"three-string section: count"});
    m_r.skip(4);
    requireFits(count, kMinThreeStrings, "three-string element count");
    static const char *const lengths[3] = {"three-string element %1: first length",
                                           "three-string element %1: second length",
                                           "three-string element %1: third length"};
    for (qint32 i = 0; i < count; ++i) {
        const qint64 start = m_r.pos();
        m_r.skip(4);
        for (int k = 0; k < 3; ++k) {
            const qint32 length = m_r.i32({lengths[k], i});
            m_r.skip(4 + qint64(length) + (k < 2 ? 1 : 3));
        }
        requireProgress(start, "three-string element", i);
    }
    m_r.skip(-2);
}

// The two strings of a club record's start at c: length 1..254, a non-zero last byte, the
// terminator, a non-zero byte after it.
bool Walker::clubShape(qint64 c) const
{
    qint64 at = c;
    for (int k = 0; k < 2; ++k) {   // two strings: length 1..254, last byte, terminator, next byte
        if (!m_r.has(at, 4))
            return false;
        const qint32 length = m_r.i32At(at);
        if (length < 1 || length > 254)
            return false;
        const qint64 terminator = at + 4 + length;
        if (!m_r.has(terminator - 1, 3) || m_r.u8At(terminator - 1) == 0 || m_r.u8At(terminator) != 0
            || m_r.u8At(terminator + 1) == 0)
            return false;
        at = terminator + 1;
    }
    return true;
}

// The club resync search: the first candidate c in s .. s + 3000 with the shape of a club record's
// start whose i32 at c - 8 is `id` (any value after the last club).
std::optional<qint64> Walker::clubResync(qint64 s, std::optional<qint32> id) const
{
    const qint64 last = s + kClubCandidates - 1;
    if (!id) {
        for (qint64 c = s; c <= last; ++c) {
            if (clubShape(c))
                return c;
        }
        return std::nullopt;
    }
    // Only candidates with the id 8 bytes before them can match: finding the id's first byte with
    // memchr skips the other positions quickly, in order.
    const uchar low = uchar(quint32(*id) & 0xFF);
    qint64 from = std::max<qint64>(s - 8, 0);
    const qint64 end = m_r.clampToSize(last - 8 + 4);   // past the last id byte examined
    while (end - from >= 4) {
        const void *hit = std::memchr(m_r.data() + from, low, size_t(end - from - 3));
        if (!hit)
            break;
        const qint64 at = static_cast<const uchar *>(hit) - m_r.data();
        if (m_r.i32At(at) == *id && clubShape(at + 8))
            return at + 8;
        from = at + 1;
    }
    return std::nullopt;
}

void Walker::clubs()
{
    m_log.append(QStringLiteral("所有球队 0x") + logHex(m_r.pos()));
    m_r.skip(8);
    const qint32 count = m_r.i32({"club count"});   // outside the club records: ends the walk
    m_r.skip(4);
    // Any failure inside the club records ends only the club section; the walk goes on with the
    // competition section from the position reached.
    try {
        requireFits(count, kMinClub, "club count");
        if (count > 0)
            m_data.clubs.reserve(qsizetype(count), 0);
        for (qint32 i = 0; i < count; ++i) {
            const qint64 start = m_r.pos();
            m_r.skip(8);
            const qint32 nameLen = nameLength({"club %1: name length", i});
            m_data.clubs.appendUtf8(m_r.textBytes(nameLen, {"club %1: name", i}));
            m_r.skip(qint64(nameLen) + 1);
            const qint32 second = m_r.i32({"club %1: second string length", i});
            m_r.skip(4 + qint64(second) + 1);
            const qint32 third = m_r.i32({"club %1: third string length", i});
            m_r.skip(4 + qint64(third));
            const qint32 fourth = m_r.i32({"club %1: fourth string length", i});
            m_r.skip(4 + qint64(fourth));
            m_r.skip(336);

            const qint64 s = m_r.pos();
            const std::optional<qint32> nextId = i + 1 < count ? std::optional<qint32>(i + 1) : std::nullopt;
            if (const std::optional<qint64> c = clubResync(s, nextId))
                m_r.setPos(*c - 8);
            requireProgress(start, "club", i);
        }
    } catch (const SaveError &e) {
        m_data.clubSectionEnd = e.message();
    }
}

void Walker::competitions()
{
    m_log.append(QStringLiteral("所有比赛 0x") + logHex(m_r.pos()));
    const qint32 count = m_r.i32({"competition count"});
    m_r.skip(4);
    requireFits(count, kMinCompetition, "competition count");
    static const char *const lengths[3] = {"competition %1: first string length",
                                           "competition %1: second string length",
                                           "competition %1: third string length"};
    for (qint32 i = 0; i < count; ++i) {
        const qint64 start = m_r.pos();
        m_r.skip(4);
        for (int k = 0; k < 3; ++k) {
            const qint32 length = m_r.i32({lengths[k], i});
            m_r.skip(4 + qint64(length) + 1);
        }
        m_r.skip(13);
        const qint32 m = m_r.i32({"competition %1: count m", i});
        m_r.skip(4 + 8 * qint64(m));
        m_r.skip(23);
        requireProgress(start, "competition", i);
    }
}

bool Walker::nationCandidate(qint64 c, qint32 id) const
{
    if (!m_r.has(c, 6) || m_r.u16At(c) != id)
        return false;
    const qint32 n = m_r.i32At(c + 2);
    if (n < 1 || n > 127)
        return false;
    // The zero-terminated text at c + 6 must be exactly n bytes long.
    if (!m_r.has(c + 6, qint64(n) + 1 + 4) || std::memchr(m_r.data() + c + 6, 0, size_t(n))
        || m_r.u8At(c + 6 + n) != 0)
        return false;
    const qint32 next = m_r.i32At(c + 6 + n + 1);
    return next >= 1 && next <= 127;
}

void Walker::nations()
{
    m_log.append(QStringLiteral("国家 0x") + logHex(m_r.pos()));
    m_r.skip(6);
    const quint16 count = m_r.u16({"nation count"});
    m_r.skip(6);
    requireFits(count, kMinNation, "nation count");
    m_data.nations.reserve(count, 0);
    for (qint32 i = 0; i < count; ++i) {
        const qint64 start = m_r.pos();
        m_r.skip(2);
        const qint32 nameLen = nameLength({"nation %1: name length", i});
        m_data.nations.appendUtf8(m_r.textBytes(nameLen, {"nation %1: name", i}));
        m_r.skip(qint64(nameLen) + 1);
        const qint32 second = m_r.i32({"nation %1: second string length", i});
        m_r.skip(4 + qint64(second) + 1);
        const qint32 third = m_r.i32({"nation %1: third string length", i});
        m_r.skip(4 + qint64(third) + 1);

        const qint64 s = m_r.pos();
        for (qint64 c = s; c < s + kNationCandidates; ++c) {
            if (nationCandidate(c, i + 1)) {
                m_r.setPos(c);
                break;
            }
        }
        requireProgress(start, "nation", i);
    }
}

// One pass of the anchor search; returns r, the position of Y's length, on success.
std::optional<qint64> Walker::anchorPass(const QByteArray &x, const QByteArray &y, qint64 start) const
{
    const qint64 size = m_r.size();
    const qint64 limit = size - kAnchorTail;
    // Step 1 looks for the i32 |X| followed by the bytes of X: one byte pattern, found with a
    // linear substring search instead of a compare at every position.
    QByteArray pattern(4, Qt::Uninitialized);
    const quint32 xLen = quint32(x.size());
    for (int k = 0; k < 4; ++k)
        pattern[k] = char((xLen >> (8 * k)) & 0xFF);
    pattern += x;
    const qint32 yLen = qint32(y.size());

    qint64 p = start;
    while (p < limit) {
        const qint64 from = std::max<qint64>(p, 0);   // candidates before the file never match
        if (from >= limit)
            break;
        // Only matches that start before the limit count.
        const qint64 span = std::min<qint64>(size - from, limit - from + pattern.size() - 1);
        const void *hit = memmem(m_r.data() + from, size_t(span), pattern.constData(), size_t(pattern.size()));
        if (!hit)
            break;
        p = static_cast<const uchar *>(hit) - m_r.data();
        const qint64 q = p + pattern.size();
        if (!m_r.has(q + 8, 4) || m_r.i32At(q + 8) != yLen) {
            p = q + 1;
            continue;
        }
        if (!m_r.has(q + 12, yLen) || std::memcmp(m_r.data() + q + 12, y.constData(), size_t(yLen)) != 0) {
            p = q + 9;
            continue;
        }
        return q + 8;
    }
    return std::nullopt;
}

void Walker::indexTable(QList<qint32> &table, const char *countWhat, const char *entryWhat)
{
    m_r.skip(8);
    const qint32 count = m_r.i32({countWhat});
    m_r.skip(4);
    if (count > 0)
        table.reserve(std::min<qint64>(count, std::max<qint64>(m_r.leftForReserve(), 0) / kIndexEntrySize + 1));
    for (qint32 k = 0; k < count; ++k) {
        table.append(m_r.i32({entryWhat, k}));
        m_r.skip(kIndexEntrySize);
    }
    m_log.append(logHex(m_r.pos()));
}

void Walker::anchorAndTables()
{
    const qint64 start = m_r.pos();
    for (const auto &[name, label] : {std::pair{&m_names.first, "first"}, std::pair{&m_names.second, "second"}}) {
        if (name->size() > kMaxAnchorName)
            throw SaveError(start, QStringLiteral("manager anchor: the manager's %1 name is %2 bytes long; names "
                                                  "longer than %3 bytes cannot be searched")
                                       .arg(QLatin1String(label)).arg(name->size()).arg(kMaxAnchorName));
    }
    std::optional<qint64> r = anchorPass(m_names.first, m_names.second, start);
    const QByteArray *y = &m_names.second;
    if (!r) {
        r = anchorPass(m_names.second, m_names.first, start);
        y = &m_names.first;
    }
    if (!r)
        throw SaveError(start, QStringLiteral("manager anchor: the manager's names \"%1\" and \"%2\" were not found "
                                              "in either order before %3")
                                   .arg(QString::fromUtf8(m_names.first), QString::fromUtf8(m_names.second),
                                        hexOffset(std::max<qint64>(m_r.size() - kAnchorTail, 0))));

    m_r.setPos(*r + 12 + y->size());
    m_log.append(QStringLiteral("11  ") + logHex(m_r.pos()));
    indexTable(m_data.secondNameIndex, "second-name index table: count", "second-name index table: entry %1");
    indexTable(m_data.firstNameIndex, "first-name index table: count", "first-name index table: entry %1");
    indexTable(m_data.commonNameIndex, "common-name index table: count", "common-name index table: entry %1");
    m_log.append(logHex(m_r.pos()));
    m_log.timing(QStringLiteral("加载名字 %d"));
}

void Walker::walk(const GameDateCallback &gameDateSet, WorkSteps *steps)
{
    // A step after every section: the bytes walked of the whole.
    auto section = [&] {
        if (steps)
            steps->stepOrStop(m_r.pos());
    };
    if (steps)
        steps->phase(QStringLiteral("读取存档"), m_data.buffer.size());
    header(gameDateSet);
    section();
    nameTable();
    section();
    people();
    section();
    players();
    section();
    unknownSections();
    threeStrings();
    section();
    clubs();
    section();
    competitions();
    nations();
    section();
    // Nothing of a save so far: a zeroed file, or one of a header's size. Said before the
    // manager-anchor search, which would scan the whole file for nothing.
    if (m_data.names.isEmpty() && m_data.personOffsets.empty() && m_data.clubs.isEmpty()
        && m_data.nations.isEmpty())
        throw SaveError(m_r.pos(), QStringLiteral("header: the walk found no names, persons, clubs or nations up to "
                                                  "the end of the nation section; these bytes are not a save (a "
                                                  "zeroed file?)"));
    anchorAndTables();
}

// Whether the walk over `prefix`, the first bytes of a longer input, ends with a verdict no byte
// after them could change: a SaveError, reached without the prefix's size deciding anything.
// The walk is the load's own, into scratch lists and a scratch run log.
bool verdictFinal(const QByteArray &prefix)
{
    SaveData scratch;
    scratch.buffer = prefix;
    RunLog log([] { return quint32(0); });
    Walker walker(scratch, log);
    try {
        walker.walk({});
    } catch (const SaveError &) {
        return !walker.reader().sizeUsed();
    }
    return false;
}

// Memory for the whole file, asked for in huge pages where the system gives them: fresh memory
// is paid for page by page as the read first touches it, and a 2 MiB page costs one fault where
// 4 KiB pages cost 512. Null when there is no memory.
std::shared_ptr<void> freshBuffer(qint64 size)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = std::max<size_t>(size_t(size), 1);
    if (bytes < kHugePage) {
        void *p = std::malloc(bytes);
        return p ? std::shared_ptr<void>(p, std::free) : nullptr;
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        return nullptr;
#ifdef MADV_HUGEPAGE
    // A hint, for the huge pages the file fills: a last, partly filled one would hold up to 2 MiB
    // that the file does not use (its small pages are resident only as far as the file goes).
    // Without huge pages the read works as before.
    madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
    return std::shared_ptr<void>(p, std::free);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// How much one read asks for: small enough that a stop is taken soon on a slow disk.
constexpr qint64 kReadChunk = qint64(2) << 20;

// The phase of the file read, as long work reports it.
QString readPhase() { return QStringLiteral("读取存档文件"); }

// Reads up to `size` bytes; returns how many (fewer at the end of the file), -1 on an error.
// `steps`, when given, gets `before` plus the bytes read so far after every chunk, and may stop
// the read there (WorkCancelled).
qint64 readFully(int fd, char *p, qint64 size, WorkSteps *steps = nullptr, qint64 before = 0)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size_t(std::min(size - got, kReadChunk)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += n;
        if (steps)
            steps->stepOrStop(before + got);
    }
    return got;
}

} // namespace

ManagerNames managerNames(const QByteArray &buffer)
{
    return managerNamesIn(ByteReader(buffer));
}

QDate gameDateFrom(quint16 days, quint8 years)
{
    return QDate(2022, 1, 1).addDays(qint64(days) + 365 * qint64(years));
}

void walkBuffer(SaveData &data, RunLog &log, const GameDateCallback &gameDateSet, WorkSteps *steps)
{
    Walker walker(data, log);
    try {
        walker.walk(gameDateSet, steps);
    } catch (const SaveError &) {
        data.position = walker.reader().pos();
        throw;
    }
    data.position = walker.reader().pos();
}

bool readSaveFile(const QByteArray &fileName, SaveData &data, RunLog &log, WorkSteps *steps)
{
    if (fileName.isEmpty())
        return false;
    log.timing(QStringLiteral("%d"));
    data.clearForLoad();

    // "-" is standard input; anything else is opened as the bytes of its name.
    const bool standardInput = fileName == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw SaveFileError(0, QStringLiteral("cannot open the file: ") + systemReason(errno));
    struct Closer
    {
        int fd;
        bool owned;
        ~Closer()
        {
            if (owned)
                ::close(fd);
        }
    } closer{fd, !standardInput};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw SaveFileError(0, QStringLiteral("cannot open the file: ") + systemReason(errno));
    if (S_ISDIR(st.st_mode))
        throw SaveFileError(0, QStringLiteral("cannot open the file: ") + systemReason(EISDIR));
    const bool regular = S_ISREG(st.st_mode);
    auto tooLarge = [](qint64 size) {
        return SaveError(0, QStringLiteral("the file is %1 bytes long; save offsets are 32-bit, so a file of "
                                           "2 GiB or more is not read")
                                .arg(size));
    };

    std::shared_ptr<void> storage;
    qint64 size = 0;
    if (regular) {
        if (st.st_size >= kMaxFileSize)
            throw tooLarge(st.st_size);
        // Read from where the descriptor stands (standard input may be past its start).
        const qint64 start = standardInput ? std::max<qint64>(::lseek(fd, 0, SEEK_CUR), 0) : 0;
        size = std::max<qint64>(st.st_size - start, 0);
        if (steps)
            steps->phase(readPhase(), size);
        auto readFailed = [&size](int error) {
            return SaveFileError(0, QStringLiteral("read of the whole file (%1 bytes) failed: %2")
                                        .arg(size).arg(systemReason(error)));
        };
        // A file larger than the probe: its first bytes alone first, and the rest only when the
        // walk's verdict on them could still change.
        qint64 got = 0;
        if (size > kReadProbeSize) {
            storage = freshBuffer(kReadProbeSize);
            if (!storage)
                throw SaveFileError(0, QStringLiteral("no memory for the first %1 bytes of the file")
                                           .arg(kReadProbeSize));
            char *first = static_cast<char *>(storage.get());
            got = readFully(fd, first, kReadProbeSize, steps);
            if (got < 0)
                throw readFailed(errno);
            if (got < kReadProbeSize || verdictFinal(QByteArray::fromRawData(first, got)))
                size = got;   // the file ended there (it shrank meanwhile), or the rest cannot matter
        }
        if (got < size || !storage) {   // the whole file (an empty one too), or the rest of it
            std::shared_ptr<void> whole = freshBuffer(size);
            if (!whole)
                throw SaveFileError(0, QStringLiteral("no memory for the whole file (%1 bytes)").arg(st.st_size));
            if (got)
                std::memcpy(whole.get(), storage.get(), size_t(got));
            const qint64 rest = readFully(fd, static_cast<char *>(whole.get()) + got, size - got, steps, got);
            if (rest < 0)
                throw readFailed(errno);
            size = got + rest;   // a file that shrank meanwhile is walked as far as it goes
            storage = std::move(whole);
        }
        data.source = {quint64(st.st_dev), quint64(st.st_ino), true};
    } else {
        // A pipe, a FIFO or a character device: read to its end, with the limit files have.
        if (steps)
            steps->phase(readPhase());
        qint64 capacity = 0;
        char *bytes = nullptr;
        for (;;) {
            if (size == capacity) {
                // The probe's bytes are in: the rest is not read when the walk's verdict on them
                // cannot change.
                if (capacity == kReadProbeSize && verdictFinal(QByteArray::fromRawData(bytes, size)))
                    break;
                if (capacity >= kMaxFileSize)
                    throw tooLarge(size);
                const qint64 grown = std::min<qint64>(kMaxFileSize, std::max<qint64>(capacity * 2, kReadProbeSize));
                std::shared_ptr<void> larger = freshBuffer(grown);
                if (!larger)
                    throw SaveFileError(0, QStringLiteral("no memory for the stream (%1 bytes)").arg(grown));
                if (size)
                    std::memcpy(larger.get(), bytes, size_t(size));
                storage = std::move(larger);
                bytes = static_cast<char *>(storage.get());
                capacity = grown;
            }
            const ssize_t n = ::read(fd, bytes + size, size_t(capacity - size));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw SaveFileError(0, QStringLiteral("read of the stream failed after %1 bytes: %2")
                                           .arg(size).arg(systemReason(errno)));
            }
            if (n == 0)
                break;
            size += n;
            if (steps)
                steps->stepOrStop(size);
        }
        if (size >= kMaxFileSize)
            throw tooLarge(size);
        if (!storage)
            storage = freshBuffer(1);
    }
    data.buffer = QByteArray::fromRawData(static_cast<const char *>(storage.get()), size);
    data.storage = std::move(storage);
    return true;
}

bool readSaveFile(const QString &path, SaveData &data, RunLog &log, WorkSteps *steps)
{
    return readSaveFile(QFile::encodeName(path), data, log, steps);
}

bool readSave(const QByteArray &fileName, SaveData &data, RunLog &log, const GameDateCallback &gameDateSet)
{
    if (!readSaveFile(fileName, data, log))
        return false;
    walkBuffer(data, log, gameDateSet);
    return true;
}

bool readSave(const QString &path, SaveData &data, RunLog &log, const GameDateCallback &gameDateSet)
{
    return readSave(QFile::encodeName(path), data, log, gameDateSet);
}

} // namespace kestrel
