/*
 * Serialises a SaveRecipe into the save layout, one section at a time: header and date, name
 * table, persons, players, five zero-filled unknown sections, three-string records, clubs,
 * competitions, nations, the manager anchor, the three index tables and zero trailer bytes.
 * estimateSize sizes the Writer's buffer from the same recipe so appends rarely reallocate. The
 * Person and Player setters write fields at fixed offsets inside their blocks. writeSave can
 * report the offsets it used in a SaveLayout, and writeFile stores finished bytes on disk.
 */
#include "SaveGen.h"

#include <QFile>

#include <cstring>

namespace kestrel::savegen {

namespace {

constexpr qint64 kHeaderEnd = 273;     // date u16 at 273, u8 at 275
constexpr qint64 kNameCountAt = 295;
constexpr int kClubFixedSkip = 336;
// The element sizes of the five unknown sections, in the order of SaveRecipe::unknownCounts.
constexpr std::array<int, 5> kUnknownElementSize{39, 7, 7, 7, 99};

template <size_t N>
void putI32(std::array<quint8, N> &b, size_t o, qint32 v)
{
    // Values are stored low byte first; for example, -1 becomes FF FF FF FF. o + 3 must be inside
    // the block.
    const quint32 u = quint32(v);
    b[o] = quint8(u);
    b[o + 1] = quint8(u >> 8);
    b[o + 2] = quint8(u >> 16);
    b[o + 3] = quint8(u >> 24);
}

template <size_t N>
void putU16(std::array<quint8, N> &b, size_t o, quint16 v)
{
    b[o] = quint8(v);
    b[o + 1] = quint8(v >> 8);
}

// Appends into one pre-sized buffer: every write is a memcpy or a memset, never a byte-wise
// QByteArray::append, so the large world is written in a few hundred milliseconds.
class Writer
{
public:
    explicit Writer(qint64 expected) { m_buf.reserve(expected); }

    qint64 pos() const { return m_buf.size(); }

    // The returned pointer covers the n new bytes. It is valid only until the next write, because
    // resize may reallocate once the estimate is exceeded.
    char *grow(qint64 n)
    {
        const qint64 at = m_buf.size();
        m_buf.resize(at + n);
        return m_buf.data() + at;
    }
    void bytes(const void *p, qint64 n)
    {
        // A count of 0 or less writes nothing, so padding to an offset already passed, such as
        // kHeaderEnd - pos(), is a no-op.
        if (n > 0)
            std::memcpy(grow(n), p, size_t(n));
    }
    void bytes(const QByteArray &b) { bytes(b.constData(), b.size()); }
    void zeros(qint64 n)
    {
        if (n > 0)
            std::memset(grow(n), 0, size_t(n));
    }
    void i32(qint32 v)
    {
        const quint32 u = quint32(v);
        const quint8 b[4] = {quint8(u), quint8(u >> 8), quint8(u >> 16), quint8(u >> 24)};
        bytes(b, 4);
    }
    void u16(quint16 v)
    {
        const quint8 b[2] = {quint8(v), quint8(v >> 8)};
        bytes(b, 2);
    }
    void u8(quint8 v) { bytes(&v, 1); }
    // i32 length (or the override) and the bytes.
    void string(const QByteArray &s, std::optional<qint32> lengthOverride = {})
    {
        // The length is written as given even when it disagrees with the bytes that follow;
        // damaged records are built this way.
        i32(lengthOverride.value_or(qint32(s.size())));
        bytes(s);
    }

    QByteArray take() { return std::move(m_buf); }

private:
    QByteArray m_buf;
};

// The sizes here mirror the ones writeSave writes and serve only as a capacity hint. An
// underestimate costs a reallocation, not a wrong file. Negative counts count as 0, as they do
// when written.
qint64 estimateSize(const SaveRecipe &desc)
{
    qint64 n = kNameCountAt + 4 + 64;
    for (const QByteArray &name : desc.names)
        n += 4 + name.size();
    for (const Person &p : desc.persons)
        n += 85 + 3 + 3 * p.tailTriples + 8 * p.tailEights;
    n += 78 * qint64(desc.players.size());
    for (size_t i = 0; i < kUnknownElementSize.size(); ++i)
        n += 12 + qint64(std::max(desc.unknownCounts[i], 0)) * kUnknownElementSize[i];
    for (const ThreeStrings &t : desc.threeStrings)
        n += 4 + 12 + t.a.size() + t.b.size() + t.c.size() + 5;
    for (const Club &c : desc.clubs)
        n += 24 + c.name.size() + c.second.size() + c.third.size() + c.fourth.size() + 2
             + kClubFixedSkip + c.trailer.size();
    for (const Competition &c : desc.competitions)
        n += 4 + 15 + c.first.size() + c.second.size() + c.third.size() + 13 + 4 + 8 * qint64(std::max(c.m, 0)) + 23;
    for (const Nation &c : desc.nations)
        n += 2 + 15 + c.name.size() + c.second.size() + c.third.size() + c.trailer.size();
    n += desc.beforeAnchor.size() + 40 + desc.managerFirst.size() + desc.managerSecond.size();
    // 36 is three tables times 12 bytes (8 zero bytes plus the count), and each table entry takes
    // 16 bytes.
    n += 36 + 16 * qint64(desc.secondNameIndex.size() + desc.firstNameIndex.size() + desc.commonNameIndex.size());
    return n + std::max(desc.trailerBytes, 0);
}

void writeIndexTable(Writer &w, const QList<qint32> &table)
{
    // For example, the table {5} gives 8 zero bytes, 01 00 00 00, then 05 00 00 00 and 12 zero
    // bytes: 28 bytes in all.
    w.zeros(8);
    w.i32(qint32(table.size()));
    // Entries are written through this one pointer. Nothing else grows the buffer until the loop
    // ends, so the pointer stays valid.
    char *out = w.grow(16 * qint64(table.size()));
    std::memset(out, 0, size_t(16 * table.size()));
    for (qint32 v : table) {
        const quint32 u = quint32(v);
        out[0] = char(u);
        out[1] = char(u >> 8);
        out[2] = char(u >> 16);
        out[3] = char(u >> 24);
        out += 16;
    }
}

} // namespace

Person::Person()
{
    commonNameId(65535);
    playerIndex(-1);
}

Person &Person::uid(qint32 v) { putI32(block, 4, v); return *this; }
Person &Person::firstNameId(qint32 v) { putI32(block, 8, v); return *this; }
Person &Person::secondNameId(qint32 v) { putI32(block, 12, v); return *this; }
Person &Person::commonNameId(qint32 v) { putI32(block, 16, v); return *this; }
// The day of year goes at 20..21 and the year at 22..23; Progress reads the year back from 22 to
// compute ages.
Person &Person::birth(quint16 year, quint16 dayOfYear)
{
    putU16(block, 20, dayOfYear);
    putU16(block, 22, year);
    return *this;
}
Person &Person::nationId(quint16 v) { putU16(block, 24, v); return *this; }
Person &Person::clubId(qint32 v) { putI32(block, 42, v); return *this; }
Person &Person::personality(const std::array<quint8, 8> &v)
{
    std::copy(v.begin(), v.end(), block.begin() + 52);
    return *this;
}
Person &Person::playerIndex(qint32 v) { putI32(block, 60, v); return *this; }

Player &Player::attributes(const std::array<quint8, 34> &raw)
{
    std::copy(raw.begin(), raw.end(), block.begin() + 8);
    return *this;
}
// block.at checks the offset, so an index past the 78-byte block throws std::out_of_range.
Player &Player::attribute(int i, quint8 raw) { block.at(8 + size_t(i)) = raw; return *this; }
Player &Player::positions(const std::array<quint8, 15> &ratings)
{
    std::copy(ratings.begin(), ratings.end(), block.begin() + 42);
    return *this;
}
Player &Player::position(int i, quint8 rating) { block.at(42 + size_t(i)) = rating; return *this; }
Player &Player::feet(quint8 left, quint8 right)
{
    block[57] = left;
    block[58] = right;
    return *this;
}
// ca is written at bytes 59..60 and pa at 61..62, low byte first.
Player &Player::ca(quint16 v) { putU16(block, 59, v); return *this; }
Player &Player::pa(quint16 v) { putU16(block, 61, v); return *this; }

QByteArray writeSave(const SaveRecipe &desc, SaveLayout *layoutOut)
{
    SaveLayout layout;
    Writer w(estimateSize(desc));

    // Header text, date, name table.
    const QByteArray header = desc.header.isEmpty()
        ? QByteArray("FMM2023 save - ") + desc.managerFirst + ' ' + desc.managerSecond
        : desc.header;
    // Cutting at 273, plus the zero padding on the next line, puts the date at 273 whatever the
    // header's length.
    w.bytes(header.constData(), std::min<qint64>(header.size(), kHeaderEnd));
    w.zeros(kHeaderEnd - w.pos());
    w.u16(desc.dateDays);
    w.u8(desc.dateYears);
    // Bytes 276..294 stay zero up to the name count at 295.
    w.zeros(kNameCountAt - w.pos());
    w.i32(qint32(desc.names.size()));
    for (qsizetype i = 0; i < desc.names.size(); ++i) {
        // When there are fewer overrides than names, only the first names use them and the rest
        // get their real lengths.
        const auto override = size_t(i) < desc.nameLengthOverrides.size()
            ? desc.nameLengthOverrides[size_t(i)] : std::nullopt;
        w.string(desc.names[i], override);
    }

    // People.
    w.zeros(8);
    // personCount records the offset of the count itself, after 8 zero bytes. One zero byte then
    // separates it from the first block.
    layout.personCount = w.pos();
    w.i32(desc.personCountOverride.value_or(qint32(desc.persons.size())));
    w.zeros(1);
    layout.personOffsets.reserve(desc.persons.size());
    for (const Person &p : desc.persons) {
        layout.personOffsets.push_back(quint32(w.pos()));
        w.bytes(p.block.data(), qint64(p.block.size()));
        w.u8(p.tailTriples);
        w.zeros(3 * qint64(p.tailTriples));
        w.u16(p.tailEights);
        w.zeros(8 * qint64(p.tailEights));
    }

    // Players.
    w.zeros(8);
    w.i32(desc.playerCountOverride.value_or(qint32(desc.players.size())));
    // Unlike personCount, firstPlayer records the first block, just past the count.
    layout.firstPlayer = w.pos();
    layout.playerOffsets.reserve(desc.players.size());
    for (const Player &p : desc.players) {
        layout.playerOffsets.push_back(quint32(w.pos()));
        w.bytes(p.block.data(), qint64(p.block.size()));
    }

    // Five unknown sections: 8 bytes, count, count elements.
    for (size_t i = 0; i < kUnknownElementSize.size(); ++i) {
        layout.unknown[i] = w.pos();
        w.zeros(8);
        w.i32(desc.unknownCounts[i]);
        // A negative count is written as given but adds no elements.
        w.zeros(qint64(std::max(desc.unknownCounts[i], 0)) * kUnknownElementSize[i]);
    }

    // Three-string section.
    w.zeros(8);
    w.i32(qint32(desc.threeStrings.size()));
    for (const ThreeStrings &t : desc.threeStrings) {
        w.zeros(4);
        w.string(t.a);
        w.zeros(1);
        w.string(t.b);
        w.zeros(1);
        w.string(t.c);
        w.zeros(3);
    }

    // The club section starts 2 bytes before the end of the three-string section, so its 8
    // skipped bytes overlap the last 2 bytes already written.
    layout.clubSection = w.pos() - 2;
    // With no three-string records, the 2 overlapped bytes are the high bytes of that section's
    // zero count.
    w.zeros(6);
    w.i32(desc.clubCountOverride.value_or(qint32(desc.clubs.size())));
    for (size_t i = 0; i < desc.clubs.size(); ++i) {
        const Club &c = desc.clubs[i];
        // Without ids, clubs are numbered 0, 1, 2 and so on by their place.
        w.i32(c.id.value_or(qint32(i)));
        w.zeros(4);
        // nameLength replaces only the written L1; the bytes of c.name are still written in full.
        w.string(c.name, c.nameLength);
        w.zeros(1);
        w.string(c.second);
        w.zeros(1);
        w.string(c.third);
        w.string(c.fourth);
        w.zeros(kClubFixedSkip);
        w.bytes(c.trailer);
    }

    // Competitions, stepped over by the reader.
    layout.competitionSection = w.pos();
    // The competition count always follows the list, since no override exists for it.
    w.i32(qint32(desc.competitions.size()));
    for (const Competition &c : desc.competitions) {
        w.zeros(4);
        for (const QByteArray *s : {&c.first, &c.second, &c.third}) {
            w.string(*s);
            w.zeros(1);
        }
        w.zeros(13);
        w.i32(c.m);
        w.zeros(8 * qint64(std::max(c.m, 0)));
        w.zeros(23);
    }

    // Nations.
    layout.nationSection = w.pos();
    w.zeros(6);
    // Unlike the other sections' i32 counts, this count is a u16, so a list of more than 65535
    // nations wraps.
    w.u16(desc.nationCountOverride.value_or(quint16(desc.nations.size())));
    w.zeros(4);
    for (size_t i = 0; i < desc.nations.size(); ++i) {
        const Nation &n = desc.nations[i];
        w.u16(n.id.value_or(quint16(i)));
        w.string(n.name, n.nameLength);
        w.zeros(1);
        w.string(n.second);
        w.zeros(1);
        w.string(n.third);
        w.zeros(1);
        w.bytes(n.trailer);
    }

    // Manager anchor and the three name-index tables.
    w.bytes(desc.beforeAnchor);
    layout.anchorNames = desc.writeAnchor ? w.pos() : -1;
    if (desc.writeAnchor) {
        // With anchorSwapped, managerSecond is stored first. Each name is followed by 8 zero
        // bytes.
        const QByteArray &x = desc.anchorSwapped ? desc.managerSecond : desc.managerFirst;
        const QByteArray &y = desc.anchorSwapped ? desc.managerFirst : desc.managerSecond;
        w.string(x);
        w.zeros(8);
        w.string(y);
        w.zeros(8);
    }
    layout.tables = w.pos();
    // The tables are written in the order second, first, common, and tableEnds[i] is the end of
    // the i-th in that order.
    writeIndexTable(w, desc.secondNameIndex);
    layout.tableEnds[0] = w.pos();
    writeIndexTable(w, desc.firstNameIndex);
    layout.tableEnds[1] = w.pos();
    writeIndexTable(w, desc.commonNameIndex);
    layout.tableEnds[2] = w.pos();
    // A negative trailerBytes writes nothing.
    w.zeros(desc.trailerBytes);

    // The layout is always built but handed out only when asked for.
    if (layoutOut)
        *layoutOut = std::move(layout);
    return w.take();
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    // The checks short-circuit: nothing is written if open fails. A short write or a failed flush
    // also returns false, with errorString as the reason.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && file.flush())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace kestrel::savegen
