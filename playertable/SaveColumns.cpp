/*
 * Builds the player table's columns straight from the save's bytes, each row being a pair of
 * offsets to a person block and a player block. buildRows sizes every asked column, then walks the
 * rows 2048 at a time and has fill read each asked field for that chunk, so a chunk's blocks are
 * visited together. buildLast does the same but, when the load owns the bytes through m_storage,
 * releases buffer pages once no later row reads them. rowName gives the Name column's text, and
 * the blocks are decoded by PersonBlock and PlayerBlock views over the bytes.
 */
#include "SaveColumns.h"

#include "AttributeScale.h"
#include "RowAssembly.h"
#include "Schema.h"

#include <algorithm>

namespace kestrel {

qsizetype rowName(PersonBlock person, const QList<qint32> &firstNameIndex, const QList<qint32> &commonNameIndex,
                  const QList<qint32> &secondNameIndex, const TextList &names, char16_t (&text)[kRowNameUnits])
{
    QStringView common;
    // 65535 over the whole field: -1 (all bits set) is an ordinary, out-of-range id.
    if (person.commonNameId() != 65535 && nameAt(commonNameIndex, person.commonNameId(), names, common)
        && !common.isEmpty()) {
        // The common name alone is cut to the buffer's 513 units.
        const qsizetype n = std::min<qsizetype>(common.size(), kRowNameUnits);
        std::copy_n(common.utf16(), n, text);
        return n;
    }
    QStringView first, second;
    const bool hasFirst = nameAt(firstNameIndex, person.firstNameId(), names, first);
    const bool hasSecond = nameAt(secondNameIndex, person.secondNameId(), names, second);
    qsizetype n = 0;
    auto put = [&](bool has, QStringView s) {
        if (!has)
            return;
        // Each half is capped at 256 units, so 256 + the space + 256 = 513 = kRowNameUnits always
        // fits the buffer.
        const qsizetype size = std::min<qsizetype>(s.size(), 256);   // names are at most 255 bytes
        std::copy_n(s.utf16(), size, text + n);
        n += size;
    };
    put(hasFirst, first);
    // The space is written even when a name is missing: only a first name "Ann" gives "Ann ", and
    // neither gives a lone " ".
    text[n++] = u' ';
    put(hasSecond, second);
    return n;
}

SaveColumns::SaveColumns(const SaveData &data, std::vector<RowBlocks> rows)
    : m_bytes(data.buffer), m_storage(data.storage), m_names(data.names), m_firstNameIndex(data.firstNameIndex),
      m_commonNameIndex(data.commonNameIndex), m_secondNameIndex(data.secondNameIndex),
      m_nations(data.nations), m_clubs(data.clubs), m_gameDate(data.gameDate), m_rows(std::move(rows))
{
}

SaveColumns::~SaveColumns() = default;

bool SaveColumns::mayHoldNull(int field) const
{
    // Birthday is the only field whose fill can mark rows null.
    return field == field::Brithday;
}

void SaveColumns::build(std::span<const int> fields, std::span<Column *const> columns, int rows) const
{
    buildRows(fields, columns, rows, false);
}

void SaveColumns::buildLast(std::span<const int> fields, std::span<Column *const> columns, int rows) const
{
    // Pages are released only when the load read the save itself; a caller's bytes are left alone.
    buildRows(fields, columns, rows, m_storage != nullptr);
}

void SaveColumns::buildRows(std::span<const int> fields, std::span<Column *const> columns, int rows,
                            bool release) const
{
    // A negative count becomes 0 and a count past the stored rows is cut to m_rows.size().
    const size_t n = std::min(size_t(std::max(rows, 0)), m_rows.size());
    // The rows read their person blocks in file order, a chunk after another, and their player
    // blocks, in one stretch of the file, in any order: the bytes outside both stretches go
    // first, and the persons' behind each chunk after it. (Person blocks out of order, which no
    // walk gives, release nothing.)
    qint64 playersFrom = m_bytes.size(), playersTo = 0;
    // Releasing needs person offsets strictly ascending over the built rows; otherwise this build
    // releases nothing and only reads.
    release = release && n > 0
              && std::is_sorted(m_rows.begin(), m_rows.begin() + qsizetype(n),
                                [](const RowBlocks &a, const RowBlocks &b) { return a.person < b.person; });
    if (release) {
        // The player stretch runs from the lowest player offset to the end of the highest player
        // block; it is given to every release, since player blocks are read in any order until the
        // last chunk.
        for (size_t r = 0; r < n; ++r) {
            playersFrom = std::min<qint64>(playersFrom, m_rows[r].player);
            playersTo = std::max<qint64>(playersTo, qint64(m_rows[r].player) + kPlayerBlockSize);
        }
        // Bytes before the first person block can go at once.
        releaseBufferPages(m_bytes, 0, m_rows[0].person, playersFrom, playersTo);
        // So can the bytes after the last person block, up to the end of the buffer.
        releaseBufferPages(m_bytes, qint64(m_rows[n - 1].person) + kPersonBlockSize, m_bytes.size(), playersFrom,
                           playersTo);
    }
    for (size_t k = 0; k < fields.size(); ++k) {
        Column &c = *columns[k];
        switch (c.type) {
        case FieldType::Integer: c.ints.resize(n); break;
        case FieldType::Byte: c.bytes.resize(n); break;
        case FieldType::DateTime: c.days.resize(n); break;
        // Text columns only reserve: fill appends one text per row, so their offsets grow in row
        // order (n + 1 entries for n rows).
        case FieldType::Text: c.offsets.reserve(n + 1); break;
        }
    }
    // A chunk of rows at a time, every asked column over it: the rows' blocks, spread over the
    // save, are fetched once for all the columns instead of once per column.
    constexpr size_t kChunkRows = 2048;
    for (size_t from = 0; from < n; from += kChunkRows) {
        const size_t to = std::min(n, from + kChunkRows);
        for (size_t k = 0; k < fields.size(); ++k)
            fill(fields[k], *columns[k], from, to, n);
        if (release) {
            // A chunk releases from its first person up to the next chunk's first person, e.g.
            // rows 0..2047 release up to m_rows[2048].person; the last chunk releases through the
            // end of its last block.
            const qint64 next = to < n ? qint64(m_rows[to].person) : qint64(m_rows[n - 1].person) + kPersonBlockSize;
            releaseBufferPages(m_bytes, m_rows[from].person, next, playersFrom, playersTo);
        }
    }
}

void SaveColumns::fill(int field, Column &c, size_t from, size_t to, size_t n) const
{
    // Each row's blocks are views at their offsets into the shared bytes.
    const auto *bytes = reinterpret_cast<const quint8 *>(m_bytes.constData());
    auto person = [&](size_t r) { return PersonBlock{bytes + m_rows[r].person, m_rows[r].person}; };
    auto player = [&](size_t r) { return PlayerBlock{bytes + m_rows[r].player, m_rows[r].player}; };
    auto texts = [&](auto text) {
        for (size_t r = from; r < to; ++r)
            c.appendText(text(r));
    };
    auto ints = [&](auto value) {
        for (size_t r = from; r < to; ++r)
            c.ints[r] = qint32(value(r));
    };
    auto byteValues = [&](auto value) {
        for (size_t r = from; r < to; ++r)
            c.bytes[r] = qint8(value(r));
    };
    auto born = [&](size_t r) { return birthday(person(r).birthYear(), person(r).birthDay()); };

    if (field >= field::FirstPersonality && field < field::FirstPersonality + kPersonalityCount) {
        const int i = field - field::FirstPersonality;
        byteValues([&](size_t r) { return person(r).personality(i); });
        return;
    }
    if (field >= field::FirstAttribute && field < field::FirstAttribute + kAttributeCount) {
        const int i = field - field::FirstAttribute;
        // Attributes marked in kScaledAttributes go through scaleAttribute with the player's CA;
        // the rest are stored as read.
        if (kScaledAttributes[size_t(i)])
            byteValues([&](size_t r) { return scaleAttribute(player(r).attribute(i), player(r).ca()); });
        else
            byteValues([&](size_t r) { return player(r).attribute(i); });
        return;
    }
    if (field >= field::FirstPosition && field < field::FirstPosition + kPositionCount) {
        const int i = field - field::FirstPosition;
        byteValues([&](size_t r) { return player(r).positionRating(i); });
        return;
    }
    switch (field) {
    case field::UID:
        ints([&](size_t r) { return person(r).uid(); });
        break;
    case field::Name: {
        char16_t text[kRowNameUnits];
        texts([&](size_t r) {
            return QStringView(text, rowName(person(r), m_firstNameIndex, m_commonNameIndex, m_secondNameIndex,
                                             m_names, text));
        });
        break;
    }
    case field::Nation:
        // Indexes the nation list directly: it relies on the rows having passed the row assembly,
        // which checks each nation has a name.
        texts([&](size_t r) { return m_nations[person(r).nationId()]; });
        break;
    case field::Brithday: {
        for (size_t r = from; r < to; ++r) {
            const QDate date = born(r);
            if (date.isValid()) {
                c.days[r] = date.toJulianDay();
                continue;
            }
            // A birthday past the last date there is: null, as the row-by-row way stores it.
            if (c.nulls.empty())
                c.nulls.resize(n, 0);
            c.nulls[r] = 1;
            ++c.nullCount;
            // A null row still gets a day, the Julian day of an invalid QDate.
            c.days[r] = QDate().toJulianDay();
        }
        break;
    }
    case field::Age:
        ints([&](size_t r) { return ageAt(born(r), m_gameDate); });
        break;
    case field::Club: {
        static const QString none = QStringLiteral("None");
        texts([&](size_t r) {
            const qint32 club = person(r).clubId();
            // A club id below 0 or past the club list shows "None".
            return club < 0 || club >= m_clubs.size() ? QStringView(none) : m_clubs[club];
        });
        break;
    }
    case field::Position: {
        char16_t text[45];
        texts([&](size_t r) {
            quint8 ratings[15];
            // Position reads all 15 position ratings and lets positionSummary write its text into
            // the reused buffer.
            for (int i = 0; i < 15; ++i)
                ratings[i] = player(r).positionRating(i);
            return QStringView(text, positionSummary(ratings, text));
        });
        break;
    }
    case field::CA:
        ints([&](size_t r) { return player(r).ca(); });
        break;
    case field::PA:
        ints([&](size_t r) { return player(r).pa(); });
        break;
    case field::LFoot:
        byteValues([&](size_t r) { return player(r).leftFoot(); });
        break;
    case field::RFoot:
        byteValues([&](size_t r) { return player(r).rightFoot(); });
        break;
    case field::PersonOffset:
    case field::PlayerOffset: {
        char16_t hex[8];
        const bool ofPerson = field == field::PersonOffset;
        // Both offset columns show the block's offset as 8 upper-case hex digits.
        texts([&](size_t r) { return QStringView(hex, offsetText(ofPerson ? m_rows[r].person : m_rows[r].player, hex)); });
        break;
    }
    // Any other field is left as the sizing above made it.
    default:
        break;
    }
}

} // namespace kestrel
