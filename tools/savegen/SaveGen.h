#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Writes saves byte-exactly in the game's layout from a declarative description. Tests build
// their fixtures with it in-process; the savegen tool writes the demo and the large saves.
namespace kestrel::savegen {

// One person entry: the 85-byte block and the variable tail after it (u8 n, 3*n bytes, u16 m,
// 8*m bytes). Setters write the block's fields at their offsets.
struct Person
{
    std::array<quint8, 85> block{};
    quint8 tailTriples = 0;    // n
    quint16 tailEights = 0;    // m

    Person();                  // common-name id 65535, player index -1, the rest zero
    Person &uid(qint32 v);
    Person &firstNameId(qint32 v);
    Person &secondNameId(qint32 v);
    Person &commonNameId(qint32 v);
    Person &birth(quint16 year, quint16 dayOfYear);
    Person &nationId(quint16 v);
    Person &clubId(qint32 v);
    Person &personality(const std::array<quint8, 8> &v);
    Person &playerIndex(qint32 v);
};

// One 78-byte player block.
struct Player
{
    std::array<quint8, 78> block{};

    Player &attributes(const std::array<quint8, 34> &raw);   // bytes 8..41
    Player &attribute(int i, quint8 raw);
    Player &positions(const std::array<quint8, 15> &ratings); // bytes 42..56
    Player &position(int i, quint8 rating);
    Player &feet(quint8 left, quint8 right);
    Player &ca(quint16 v);
    Player &pa(quint16 v);
};

struct Club
{
    QByteArray name;                  // L1 bytes; a zero terminator follows
    QByteArray second = "C";          // L2 bytes + terminator; the club resync search recognises
                                      // the record only with name and second non-empty, ending in
                                      // a non-zero byte, and the low bytes of L2 and L3 non-zero
    QByteArray third = "X";           // L3 bytes, no terminator
    QByteArray fourth;                // L4 bytes, no terminator
    std::optional<qint32> id;         // default: the club's place
    QByteArray trailer;               // unparsed bytes after the 336 skipped ones; bytes 0x80..0xFF
                                      // can never start a false resync match (at most 2992 of them,
                                      // or the next record is out of the search's reach)
    std::optional<qint32> nameLength; // overrides L1 as written (damaged records)
};

// After the last club the club resync search skips its id test and lands on the first
// competition's first string (8 bytes after the competition count), so the walk position becomes
// the competition count. That needs the first competition's first and second strings non-empty
// with a non-zero last byte, and the low bytes of the second and third lengths non-zero (hence a
// non-empty third by default). With no competitions there is nothing to land on: the search either
// finds nothing, leaving the walk at the end of the last club's 336 bytes (which is the competition
// count only when the last club has no trailer), or matches some later byte run by chance.
struct Competition
{
    QByteArray first = "Cup", second = "C", third = "CUP";
    qint32 m = 0;                     // 8*m bytes follow
};

struct Nation
{
    QByteArray name;                  // L1 bytes + terminator
    QByteArray second = "N", third = "N";
    std::optional<quint16> id;        // default: the nation's place
    QByteArray trailer;               // unparsed bytes after the third string (at most 512 for
                                      // the nation resync search to reach the next record)
    std::optional<qint32> nameLength; // overrides L1 as written
};

struct ThreeStrings
{
    QByteArray a, b, c;
};

// Counts and lengths are written as given (or as overridden), but the records written are always
// the ones listed: a count that disagrees with them, or a negative count, makes a damaged file
// whose SaveLayout offsets are where the writer put things, not where a reader would look.
struct SaveRecipe
{
    // Header text at offset 0 (zero-padded up to 273; a longer text is cut at 273).
    // Empty: "FMM2023 save - <first> <second>".
    QByteArray header;
    QByteArray managerFirst = "Li";
    QByteArray managerSecond = "Wei";
    quint16 dateDays = 0;             // u16 at 273
    quint8 dateYears = 1;             // u8 at 275 (365-day steps from 2022-01-01)

    QList<QByteArray> names;          // name table entries
    std::vector<std::optional<qint32>> nameLengthOverrides;  // per entry, a length written instead
    std::vector<Person> persons;
    std::optional<qint32> personCountOverride;
    std::vector<Player> players;
    std::optional<qint32> playerCountOverride;
    std::array<qint32, 5> unknownCounts{0, 0, 0, 0, 0};   // elements of 39, 7, 7, 7, 99 bytes
    std::vector<ThreeStrings> threeStrings;
    std::vector<Club> clubs;
    std::optional<qint32> clubCountOverride;
    std::vector<Competition> competitions;
    std::vector<Nation> nations;
    std::optional<quint16> nationCountOverride;

    QByteArray beforeAnchor;          // bytes between the nation section and the anchor
    bool anchorSwapped = false;       // store the second name first
    bool writeAnchor = true;          // false: no names at all, the tables follow beforeAnchor
    QList<qint32> secondNameIndex, firstNameIndex, commonNameIndex;
    qint32 trailerBytes = 300;        // zero bytes after the last table (the anchor search needs
                                      // 256 bytes after the names)
};

// Where writeSave put things (file offsets).
struct SaveLayout
{
    qint64 personCount = 0;           // "PeopleList"
    qint64 firstPlayer = 0;           // "playerList"
    std::array<qint64, 5> unknown{};  // "未知1".."未知5"
    qint64 clubSection = 0;           // C
    qint64 competitionSection = 0;    // M
    qint64 nationSection = 0;         // N
    qint64 anchorNames = 0;           // p of the first stored name; -1 without an anchor
    qint64 tables = 0;                // A
    std::array<qint64, 3> tableEnds{};
    std::vector<quint32> personOffsets, playerOffsets;
};

QByteArray writeSave(const SaveRecipe &desc, SaveLayout *layout = nullptr);

// Writes bytes to a file, replacing it; false (and the system's reason in *error) when any
// byte could not be written. For the fixtures of tests and benchmarks in their own folders; the
// savegen program writes through export's writeOutput (never a save it read, complete or not
// at all).
bool writeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// A realistic demo world: ~6,000 persons, ~3,000 players, 60 clubs, 40 nations, the players'
// values as a real save shows them (Abilities.h). Deterministic.
SaveRecipe demoRecipe();
// A large world for benchmarks (defaults: 200,000 persons, 100,000 players, 5,000 clubs,
// 250 nations, ~60,000 names). Deterministic for a seed.
SaveRecipe largeRecipe(int persons = 200000, int players = 100000, quint32 seed = 1);

} // namespace kestrel::savegen
