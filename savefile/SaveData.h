#pragma once

#include "FileIdentity.h"
#include "TextList.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kestrel {

inline constexpr int kPersonBlockSize = 85;
inline constexpr int kPlayerBlockSize = 78;
inline constexpr int kAttributeCount = 34;
inline constexpr int kPositionCount = 15;
inline constexpr int kPersonalityCount = 8;

// Little-endian reads from a block; the offsets are fixed and inside the block.
namespace detail {
inline quint16 u16At(const quint8 *b, size_t o) { return quint16(b[o] | (b[o + 1] << 8)); }
inline qint32 i32At(const quint8 *b, size_t o)
{
    return qint32(quint32(b[o]) | (quint32(b[o + 1]) << 8) | (quint32(b[o + 2]) << 16) | (quint32(b[o + 3]) << 24));
}
} // namespace detail

// One 78-byte player block where it lies in the save buffer and the file offset of its first byte.
struct PlayerBlock
{
    const quint8 *b;
    quint32 fileOffset;

    // Attribute i (0..33) is block byte 8 + i, a signed byte.
    qint8 attribute(int i) const { return qint8(b[8 + i]); }
    // Position rating i (0..14, GK..WR) is block byte 42 + i, read unsigned.
    quint8 positionRating(int i) const { return b[42 + i]; }
    quint8 leftFoot() const { return b[57]; }
    quint8 rightFoot() const { return b[58]; }
    quint16 ca() const { return detail::u16At(b, 59); }
    quint16 pa() const { return detail::u16At(b, 61); }

    // The shared all-zero block (file offset 0) that non-players link to.
    static PlayerBlock zero();
};

// One 85-byte person block where it lies and its file offset.
struct PersonBlock
{
    const quint8 *b;
    quint32 fileOffset;

    qint32 uid() const { return detail::i32At(b, 4); }
    qint32 firstNameId() const { return detail::i32At(b, 8); }
    qint32 secondNameId() const { return detail::i32At(b, 12); }
    qint32 commonNameId() const { return detail::i32At(b, 16); }
    quint16 birthDay() const { return detail::u16At(b, 20); }
    quint16 birthYear() const { return detail::u16At(b, 22); }
    quint16 nationId() const { return detail::u16At(b, 24); }
    qint32 clubId() const { return detail::i32At(b, 42); }
    // Personality rating i (0..7) is block byte 52 + i, read unsigned.
    quint8 personality(int i) const { return b[52 + i]; }
    qint32 playerIndex() const { return detail::i32At(b, 60); }
};

// Lets the memory pages wholly inside bytes from..to-1 of `buffer` go, but those of bytes
// keepFrom..keepTo-1: their contents are lost (they read as zeros). Only for memory that is the
// caller's own and that nothing reads there again; a hint the system may not take.
void releaseBufferPages(const QByteArray &buffer, qint64 from, qint64 to, qint64 keepFrom = 0, qint64 keepTo = 0);

// Everything a load keeps from the save: the buffer, the lists and the game date.
// Emptied (never replaced) at the start of every load.
struct SaveData
{
    QByteArray buffer;                 // the whole file; the load owns it (or shares it, unchanged)
    std::shared_ptr<void> storage;     // owns the memory behind `buffer` when readSave read it
                                       // (buffer then refers to it without a copy of its own)
    TextList names;                    // the name table
    QList<qint32> firstNameIndex;      // name id -> name-table index
    QList<qint32> commonNameIndex;
    QList<qint32> secondNameIndex;
    // The persons and the players: the file offsets of their blocks, which are read where they
    // lie in `buffer` (never copied).
    std::vector<quint32> personOffsets;
    std::vector<quint32> playerOffsets;
    TextList nations;
    TextList clubs;
    QDate gameDate = zeroDate();       // set before the walk; zero until the first load
    qint64 position = 0;               // the walk position where the walk stopped or ended
    QString clubSectionEnd;            // why the club section ended before its last club
                                       // (the walk goes on); empty when every club was read
    FileIdentity source;               // the regular file readSave read; unknown for a stream

    static QDate zeroDate() { return QDate(1899, 12, 30); }

    size_t personCount() const { return personOffsets.size(); }
    size_t playerCount() const { return playerOffsets.size(); }
    // Person or player i (below its count) where its block lies in the buffer.
    PersonBlock person(size_t i) const { return {bytes() + personOffsets[i], personOffsets[i]}; }
    PlayerBlock player(size_t i) const { return {bytes() + playerOffsets[i], playerOffsets[i]}; }
    // The player a person links to: the player its index names, the all-zero block for index -1
    // (a non-player), none for any other index outside the players.
    std::optional<PlayerBlock> playerOf(PersonBlock person) const;

    // Start of a load: empty the lists and release the buffer.
    // The game date keeps its value until the header sets it again.
    void clearForLoad();
    // After the rows are built: lets go of the buffer and the lists (the table keeps its own
    // share of them for the columns it has not built yet).
    // The game date, the walk position, clubSectionEnd and source stay.
    void releaseSaveBytes();
    // After a complete walk, when the load read the bytes itself (`storage` holds them, no
    // caller does): lets go of the buffer's memory pages outside the stretches of the person and
    // of the player blocks, the only bytes the rows read. Those pages then read as zeros.
    void releaseBytesOutsideBlocks();

private:
    const quint8 *bytes() const { return reinterpret_cast<const quint8 *>(buffer.constData()); }
};

} // namespace kestrel
