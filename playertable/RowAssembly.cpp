/*
 * Turns a loaded save's person and player blocks into rows of the player table. assembleRows
 * recreates the table, then takes one of two paths. When a text column could pass its limit, it
 * fills each row with fillRow through a RowBuilder. Otherwise it checks each row and hands only
 * the rows' block offsets to setLazyRows, so that SaveColumns works out each column when it is
 * first read. The helpers render the name, nation, club, birthday, age and hex offsets, and
 * buildRow gives the same values as a RowValues array. On an error, the rows before it are kept
 * and the error names the person and its block offset.
 */
#include "RowAssembly.h"

#include "AttributeScale.h"
#include "SaveColumns.h"

#include <limits>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace kestrel {

namespace {

// Static, so the QStringView taken of it at the club cell stays valid after the call returns.
const QString &noneText()
{
    static const QString none = QStringLiteral("None");
    return none;
}

constexpr const std::array<bool, kAttributeCount> &kScaled = kScaledAttributes;
// Pins the scaled attribute table at 16 entries; editing it without updating this count stops the
// build.
static_assert(std::count(kScaled.begin(), kScaled.end(), true) == 16);

QString personText(size_t index, quint32 fileOffset)
{
    return QStringLiteral("person %1 (block at 0x%2)")
        .arg(index)
        .arg(RunLog::hex(fileOffset));
}

// With no player items the message reads "0 to -1", because the upper bound is playerCount - 1.
[[noreturn]] void badPlayerIndex(size_t i, quint32 fileOffset, qint32 index, qint64 playerCount)
{
    throw RowError(QStringLiteral("%1: list index error: player index %2 is outside the "
                                  "player items (0 to %3)")
                       .arg(personText(i, fileOffset))
                       .arg(index)
                       .arg(playerCount - 1)
                       .toStdString());
}

// Declared ahead because appendPerson, just below, calls the builder overload, which is defined
// further down.
void fillRow(PlayerTable::RowBuilder &row, PersonBlock person, PlayerBlock player, const SaveData &data);

// Builds and appends one row; an error names the person.
void appendPerson(PlayerTable::RowBuilder &row, size_t i, PersonBlock person, PlayerBlock player,
                  const SaveData &data)
{
    // Each error is rethrown as the same type with the person prefixed, so callers can still tell
    // a table error from a row error.
    try {
        fillRow(row, person, player, data);
        row.commit();
    } catch (const TableError &e) {
        throw TableError(QStringLiteral("%1: %2").arg(personText(i, person.fileOffset), e.message()).toStdString());
    } catch (const RowError &e) {
        throw RowError(QStringLiteral("%1: %2").arg(personText(i, person.fileOffset), e.message()).toStdString());
    }
}

// Fills `row` with the 70 values of one person; every slot is assigned, so one buffer serves
// every row.
void fillRow(RowValues &row, PersonBlock person, PlayerBlock player, const SaveData &data)
{
    // May throw RowError for a birth year outside 1..9999, and nationText throws for a nation id
    // with no name; a club id out of range gives "None".
    const QDate born = birthday(person.birthYear(), person.birthDay());

    row[field::UID] = qint64(person.uid());
    row[field::Name] = fullName(person, data);
    row[field::Nation] = nationText(person.nationId(), data.nations);
    row[field::Brithday] = born;
    row[field::Age] = qint64(ageAt(born, data.gameDate));
    row[field::Club] = clubText(person.clubId(), data.clubs);
    row[field::Position] = positionSummary(player);
    row[field::CA] = qint64(player.ca());
    row[field::PA] = qint64(player.pa());
    for (int i = 0; i < kPersonalityCount; ++i)
        row[field::FirstPersonality + i] = qint64(person.personality(i));
    const quint16 ca = player.ca();
    for (int i = 0; i < kAttributeCount; ++i) {
        const qint8 raw = player.attribute(i);
        // Only the attributes marked in kScaled pass through scaleAttribute with the player's CA;
        // the others are stored raw.
        row[field::FirstAttribute + i] = qint64(kScaled[i] ? scaleAttribute(raw, ca) : raw);
    }
    for (int i = 0; i < kPositionCount; ++i)
        row[field::FirstPosition + i] = qint64(qint8(player.positionRating(i)));
    row[field::LFoot] = qint64(player.leftFoot());
    row[field::RFoot] = qint64(player.rightFoot());
    row[field::PersonOffset] = offsetText(person.fileOffset);
    row[field::PlayerOffset] = offsetText(player.fileOffset);
}

// The cells of one person's row straight into the table's columns: texts are views of the
// save's lists or of small buffers on the stack, so a row allocates nothing.
void fillRow(PlayerTable::RowBuilder &row, PersonBlock person, PlayerBlock player, const SaveData &data)
{
    const QDate born = birthday(person.birthYear(), person.birthDay());

    row.setInt(field::UID, person.uid());
    {
        // A stack buffer is enough because setText copies the text at once, before the buffer goes
        // out of scope.
        char16_t text[kRowNameUnits];
        row.setText(field::Name, QStringView(text, rowName(person, data.firstNameIndex, data.commonNameIndex,
                                                           data.secondNameIndex, data.names, text)));
    }
    const quint16 nation = person.nationId();
    // nationText is called only for its throw, so the message matches the RowValues path; a valid
    // id is then viewed in place without a QString copy.
    if (nation >= data.nations.size())
        nationText(nation, data.nations);   // throws
    row.setText(field::Nation, data.nations[nation]);
    row.setDate(field::Brithday, born);
    row.setInt(field::Age, ageAt(born, data.gameDate));
    const qint32 club = person.clubId();
    row.setText(field::Club, club < 0 || club >= data.clubs.size() ? QStringView(noneText()) : data.clubs[club]);
    {
        // Fifteen ratings, with three UTF-16 units of room each in the summary buffer.
        quint8 ratings[15];
        for (int i = 0; i < 15; ++i)
            ratings[i] = player.positionRating(i);
        char16_t text[15 * 3];
        row.setText(field::Position, QStringView(text, positionSummary(ratings, text)));
    }
    const quint16 ca = player.ca();
    row.setInt(field::CA, ca);
    row.setInt(field::PA, player.pa());
    for (int i = 0; i < kPersonalityCount; ++i)
        row.setInt(field::FirstPersonality + i, person.personality(i));
    for (int i = 0; i < kAttributeCount; ++i) {
        const qint8 raw = player.attribute(i);
        row.setInt(field::FirstAttribute + i, kScaled[i] ? scaleAttribute(raw, ca) : raw);
    }
    for (int i = 0; i < kPositionCount; ++i)
        row.setInt(field::FirstPosition + i, qint8(player.positionRating(i)));
    row.setInt(field::LFoot, player.leftFoot());
    row.setInt(field::RFoot, player.rightFoot());
    // One buffer serves both offsets because setText has copied the first text before the second
    // overwrites it.
    char16_t hex[8];
    row.setText(field::PersonOffset, QStringView(hex, offsetText(person.fileOffset, hex)));
    row.setText(field::PlayerOffset, QStringView(hex, offsetText(player.fileOffset, hex)));
}

// True when the row-by-row way stores this person's row without an error; a row in doubt goes
// that way, which reports the error in its own words.
bool plainRow(PersonBlock person, PlayerBlock player, const SaveData &data)
{
    // Each test mirrors a refusal of the row-by-row path: an unnamed nation, a birth year that
    // forms no date, and a byte field over 127.
    if (person.nationId() >= data.nations.size())
        return false;
    const quint16 year = person.birthYear();
    if (year < 1 || year > 9999)
        return false;
    // Any value of 0x80 or more sets the top bit of the OR, e.g. a left foot of 0x90 makes the row
    // go the row-by-row way.
    quint8 high = player.leftFoot() | player.rightFoot();   // byte fields read unsigned
    for (int i = 0; i < kPersonalityCount; ++i)
        high |= person.personality(i);
    return high < 0x80;
}

// True when `rows` rows can take every text column to its field's size without passing the
// 4 Gi UTF-16 units a column holds.
bool textsFit(const PlayerTable &table, qint64 rows)
{
    for (const FieldDef &f : table.fields()) {
        // Worst case assumes every row fills its field: e.g. 100,000,000 rows of a 50-unit field
        // need 5,000,000,000 units, more than 4,294,967,295, so this gives false.
        if (f.type == FieldType::Text && rows * qint64(std::max(f.size, 0)) > qint64(std::numeric_limits<quint32>::max()))
            return false;
    }
    return true;
}

} // namespace

QString nameText(const QList<qint32> &indexTable, qint32 id, const TextList &names)
{
    QStringView text;
    // Gives a null QString when nameAt finds no name for the id.
    return nameAt(indexTable, id, names, text) ? text.toString() : QString();
}

QString fullName(PersonBlock person, const SaveData &data)
{
    char16_t text[kRowNameUnits];
    const qsizetype n = rowName(person, data.firstNameIndex, data.commonNameIndex, data.secondNameIndex, data.names,
                                text);
    // char16_t and QChar are both 16-bit UTF-16 units, so the buffer is read as QChar data of
    // length n.
    return QString(reinterpret_cast<const QChar *>(text), n);
}

QString clubText(qint32 clubId, const TextList &clubs)
{
    if (clubId < 0 || clubId >= clubs.size())
        return noneText();
    return clubs[clubId].toString();
}

QString nationText(quint16 nationId, const TextList &nations)
{
    if (nationId >= nations.size())
        throw RowError(QStringLiteral("list index error: nation id %1 has no nation name (%2 nations)")
                           .arg(nationId)
                           .arg(nations.size())
                           .toStdString());
    return nations[nationId].toString();
}

QDate birthday(quint16 birthYear, quint16 birthDay)
{
    if (birthYear < 1 || birthYear > 9999)
        throw RowError(QStringLiteral("conversion error: birth year %1 forms no date (1 to 9999)")
                           .arg(birthYear)
                           .toStdString());
    // birthDay counts days after 1 January, e.g. 59 gives 1 March in a non-leap year.
    return QDate(birthYear, 1, 1).addDays(birthDay);
}

int ageAt(const QDate &birthday, const QDate &gameDate)
{
    // Both lie at midnight, so whole 365.25-day years of the millisecond difference are
    // exactly days * 4 / 1461 in integers.
    const qint64 days = std::llabs(gameDate.toJulianDay() - birthday.toJulianDay());
    return int(days * 4 / 1461);
}

qsizetype offsetText(quint32 offset, char16_t (&text)[8])
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // Fills from the right with uppercase digits, zero-padded to eight, e.g. 0x1A2B becomes
    // "00001A2B".
    for (int i = 7; i >= 0; --i) {
        text[i] = kDigits[offset & 0xF];
        offset >>= 4;
    }
    return 8;
}

QString offsetText(quint32 offset)
{
    char16_t text[8];
    return QString(reinterpret_cast<const QChar *>(text), offsetText(offset, text));
}

RowValues buildRow(PersonBlock person, PlayerBlock player, const SaveData &data)
{
    RowValues row;
    fillRow(row, person, player, data);
    return row;
}

void assembleRows(const SaveData &data, PlayerTable &table, RunLog &log,
                  const std::function<void()> &beforeRecreate, WorkSteps *steps)
{
    constexpr size_t kStepEvery = 1024;
    // The phase is sized by persons, not players, because the loop below steps over every person.
    if (steps)
        steps->phase(QStringLiteral("检查球员"), qint64(data.personCount()));
    // Runs before close() so the caller can act while the old rows still exist.
    if (beforeRecreate)
        beforeRecreate();
    table.close();
    // close() then create() leaves the table open and empty, which setLazyRows below requires.
    table.create();
    log.timing(QStringLiteral("初始化数据库 %d"));

    PlayerTable::RowBuilder row(table);
    // The rows are checked here, and their columns are worked out from the blocks when first
    // read; an error keeps exactly the rows before it.
    const qint64 playerCount = qint64(data.playerCount());
    // Counts the persons with a player index in 0..playerCount-1, the rows that can exist; other
    // indices raise an error in the loops.
    size_t count = 0;
    for (size_t i = 0; i < data.personCount(); ++i) {
        const qint32 index = data.person(i).playerIndex();
        count += index >= 0 && index < playerCount;
    }
    if (!textsFit(table, qint64(count))) {
        // Only the row-by-row way says where a text column passes its limit.
        table.reserve(int(std::min<size_t>(count, size_t(std::numeric_limits<int>::max()))));
        // While suspended, the listener runs at most once, at release, rather than once per
        // appended row.
        SuspendedControls controls(table);
        for (size_t i = 0; i < data.personCount(); ++i) {
            // Steps are reported every 1024 persons, plus a final call with the full count after
            // the loop.
            if (steps && i % kStepEvery == 0)
                steps->stepOrStop(qint64(i));
            const PersonBlock person = data.person(i);
            if (person.playerIndex() == -1)
                continue;   // a non-player: no row
            const std::optional<PlayerBlock> player = data.playerOf(person);
            if (!player)
                badPlayerIndex(i, person.fileOffset, person.playerIndex(), playerCount);
            appendPerson(row, i, person, *player, data);
        }
        if (steps)
            steps->stepOrStop(qint64(data.personCount()));
        // Resuming on the normal path lets an error of the listener reach the caller.
        controls.release();
        log.timing(QStringLiteral("加载数据库 %d"));
        return;
    }
    std::vector<RowBlocks> rows;
    rows.reserve(count);
    SuspendedControls controls(table);
    // Hands the gathered offsets to the table as lazy rows. It is called before each throw, so the
    // rows checked before an error are kept; with none gathered the table stays empty.
    auto keep = [&] {
        if (rows.empty())
            return;
        const int n = int(rows.size());
        table.setLazyRows(n, std::make_shared<SaveColumns>(data, std::move(rows)));
    };
    // The players lie in another order than their persons: each check's read of a player block
    // is asked for some persons ahead.
    constexpr size_t kAhead = 16;
    const size_t persons = data.personCount();
    for (size_t i = 0; i < persons; ++i) {
        if (steps && i % kStepEvery == 0)
            steps->stepOrStop(qint64(i));
        // Prefetches the player block of the person 16 places ahead, since player blocks lie in a
        // different order from their persons.
        if (i + kAhead < persons) {
            const qint32 ahead = data.person(i + kAhead).playerIndex();
            if (ahead >= 0 && ahead < playerCount)
                __builtin_prefetch(data.player(size_t(ahead)).b + 57);
        }
        const PersonBlock person = data.person(i);
        if (person.playerIndex() == -1)
            continue;   // a non-player: no row
        const std::optional<PlayerBlock> player = data.playerOf(person);
        if (!player) {
            keep();
            badPlayerIndex(i, person.fileOffset, person.playerIndex(), playerCount);
        }
        // A row in doubt is appended to a separate table by the row-by-row code, so its error
        // carries that code's wording; if no error occurs, the row is kept lazily like any other.
        if (!plainRow(person, *player, data)) {
            // The row-by-row way on a table of its own gives the error in its words.
            try {
                PlayerTable scratch;
                PlayerTable::RowBuilder check(scratch);
                appendPerson(check, i, person, *player, data);
            } catch (...) {
                // Stores the rows checked so far before rethrowing the row's error.
                keep();
                throw;
            }
        }
        // Only the two block offsets are kept per row; SaveColumns reads the values from them
        // later.
        rows.push_back(RowBlocks{person.fileOffset, player->fileOffset});
    }
    if (steps)
        steps->stepOrStop(qint64(persons));
    keep();
    // Released only after keep(), so the listener sees the lazy rows.
    controls.release();
    log.timing(QStringLiteral("加载数据库 %d"));
}

} // namespace kestrel
