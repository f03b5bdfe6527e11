#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace kestrel {

inline constexpr int kPersonBlockSize = 85;
inline constexpr int kPlayerBlockSize = 78;
inline constexpr int kAttributeCount = 34;
inline constexpr int kPositionCount = 15;
inline constexpr int kPersonalityCount = 8;

// Little-endian reads from a block copy; the offsets are fixed and inside the block.
namespace detail {
template <size_t N>
inline quint16 u16At(const std::array<quint8, N> &b, size_t o) { return quint16(b[o] | (b[o + 1] << 8)); }
template <size_t N>
inline qint32 i32At(const std::array<quint8, N> &b, size_t o)
{
    return qint32(quint32(b[o]) | (quint32(b[o + 1]) << 8) | (quint32(b[o + 2]) << 16) | (quint32(b[o + 3]) << 24));
}
} // namespace detail

// A copy of one 78-byte player block and the file offset of its first byte.
struct PlayerItem
{
    std::array<quint8, kPlayerBlockSize> block{};
    quint32 fileOffset = 0;

    // Attribute i (0..33) is block byte 8 + i, a signed byte.
    qint8 attribute(int i) const { return qint8(block[8 + i]); }
    // Position rating i (0..14, GK..WR) is block byte 42 + i, read unsigned.
    quint8 positionRating(int i) const { return block[42 + i]; }
    quint8 leftFoot() const { return block[57]; }
    quint8 rightFoot() const { return block[58]; }
    quint16 ca() const { return detail::u16At(block, 59); }
    quint16 pa() const { return detail::u16At(block, 61); }

    // The shared all-zero record that non-players link to.
    static const PlayerItem &zero();
};

// A copy of one 85-byte person block, its file offset, and the link to its player item.
struct PersonItem
{
    std::array<quint8, kPersonBlockSize> block{};
    quint32 fileOffset = 0;
    const PlayerItem *player = nullptr;   // set by the row assembly; never owned

    qint32 uid() const { return detail::i32At(block, 4); }
    qint32 firstNameId() const { return detail::i32At(block, 8); }
    qint32 secondNameId() const { return detail::i32At(block, 12); }
    qint32 commonNameId() const { return detail::i32At(block, 16); }
    quint16 birthDay() const { return detail::u16At(block, 20); }
    quint16 birthYear() const { return detail::u16At(block, 22); }
    quint16 nationId() const { return detail::u16At(block, 24); }
    qint32 clubId() const { return detail::i32At(block, 42); }
    // Personality rating i (0..7) is block byte 52 + i, read unsigned.
    quint8 personality(int i) const { return block[52 + i]; }
    qint32 playerIndex() const { return detail::i32At(block, 60); }
};

// Everything a load keeps from the save: the buffer, the lists and the game date.
// Emptied (never replaced) at the start of every load.
struct SaveData
{
    QByteArray buffer;                 // the whole file
    QStringList names;                 // the name table
    QList<qint32> firstNameIndex;      // name id -> name-table index
    QList<qint32> commonNameIndex;
    QList<qint32> secondNameIndex;
    std::vector<PersonItem> persons;
    std::vector<PlayerItem> players;
    QStringList nations;
    QStringList clubs;
    QDate gameDate = zeroDate();       // set before the walk; zero until the first load
    qint64 position = 0;               // the walk position where the walk stopped or ended
    QString clubSectionEnd;            // why the club section ended before its last club
                                       // (the walk goes on); empty when every club was read

    static QDate zeroDate() { return QDate(1899, 12, 30); }

    // Start of a load: empty the lists and release the items and the buffer.
    // The game date keeps its value until the header sets it again.
    void clearForLoad();
};

} // namespace kestrel
