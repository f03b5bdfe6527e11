#include "RowAssembly.h"

#include "AttributeScale.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace kestrel {

namespace {

const QString &noneText()
{
    static const QString none = QStringLiteral("None");
    return none;
}

constexpr const std::array<bool, kAttributeCount> &kScaled = kScaledAttributes;
static_assert(std::count(kScaled.begin(), kScaled.end(), true) == 16);

QString personText(size_t index, quint32 fileOffset)
{
    return QStringLiteral("person %1 (block at 0x%2)")
        .arg(index)
        .arg(RunLog::hex(fileOffset));
}

[[noreturn]] void badPlayerIndex(size_t i, quint32 fileOffset, qint32 index, qint64 playerCount)
{
    throw RowError(QStringLiteral("%1: list index error: player index %2 is outside the "
                                  "player items (0 to %3)")
                       .arg(personText(i, fileOffset))
                       .arg(index)
                       .arg(playerCount - 1)
                       .toStdString());
}

// Room for a first and a second name of at most 255 bytes (so 255 UTF-16 units) and the space.
constexpr size_t kNameBuffer = 2 * 256 + 1;

// The name table as one pool of UTF-16 units with an offset per name, made once per load: a row
// looks up three names at random, and a compact pool keeps those reads in cache where the
// separately allocated strings of the list do not.
struct NamePool
{
    std::vector<char16_t> chars;
    std::vector<quint32> offsets;

    explicit NamePool(const QStringList &names)
    {
        qsizetype total = 0;
        for (const QString &n : names)
            total += n.size();
        chars.reserve(size_t(total));
        offsets.reserve(size_t(names.size()) + 1);
        offsets.push_back(0);
        for (const QString &n : names) {
            chars.insert(chars.end(), n.utf16(), n.utf16() + n.size());
            offsets.push_back(quint32(chars.size()));
        }
    }

    // The name behind one name id through an index table; false for an id or name-table index
    // out of range.
    bool lookUp(const QList<qint32> &indexTable, qint32 id, QStringView &name) const
    {
        if (id < 0 || id >= indexTable.size())
            return false;
        const qint32 n = indexTable[id];
        if (n < 0 || size_t(n) + 1 >= offsets.size())
            return false;
        name = QStringView(chars.data() + offsets[size_t(n)], qsizetype(offsets[size_t(n) + 1] - offsets[size_t(n)]));
        return true;
    }

    // The Name column's text of one person, as fullName() gives it: a view of the pool, or of
    // `text` for first and second name.
    QStringView fullName(PersonBlock person, const SaveData &data, char16_t (&text)[kNameBuffer]) const
    {
        QStringView common;
        if (person.commonNameId() != 65535 && lookUp(data.commonNameIndex, person.commonNameId(), common)
            && !common.isEmpty())
            return common;
        qsizetype n = 0;
        auto put = [&](const QList<qint32> &indexTable, qint32 id) {
            QStringView part;
            if (!lookUp(indexTable, id, part))
                return;
            const qsizetype size = std::min<qsizetype>(part.size(), 256);
            std::copy_n(part.utf16(), size, text + n);
            n += size;
        };
        put(data.firstNameIndex, person.firstNameId());
        text[n++] = u' ';
        put(data.secondNameIndex, person.secondNameId());
        return QStringView(text, n);
    }
};

void fillRow(PlayerTable::RowBuilder &row, PersonBlock person, PlayerBlock player, const SaveData &data,
             const NamePool &names);

// Builds and appends one row; an error names the person.
void appendPerson(PlayerTable::RowBuilder &row, size_t i, PersonBlock person, PlayerBlock player,
                  const SaveData &data, const NamePool &names)
{
    try {
        fillRow(row, person, player, data, names);
        row.commit();
    } catch (const TableError &e) {
        throw TableError(QStringLiteral("%1: %2").arg(personText(i, person.fileOffset), e.message()).toStdString());
    } catch (const RowError &e) {
        throw RowError(QStringLiteral("%1: %2").arg(personText(i, person.fileOffset), e.message()).toStdString());
    }
}

// The name-table entry behind one name id, or null for an id or name-table index out of range.
// A pointer rather than a copy: building a row touches no reference count it does not keep.
const QString *nameAt(const QList<qint32> &indexTable, qint32 id, const QStringList &names)
{
    if (id < 0 || id >= indexTable.size())
        return nullptr;
    const qint32 n = indexTable[id];
    if (n < 0 || n >= names.size())
        return nullptr;
    return &names[n];
}

// Fills `row` with the 70 values of one person; every slot is assigned, so one buffer serves
// every row.
void fillRow(RowValues &row, PersonBlock person, PlayerBlock player, const SaveData &data)
{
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
void fillRow(PlayerTable::RowBuilder &row, PersonBlock person, PlayerBlock player, const SaveData &data,
             const NamePool &names)
{
    const QDate born = birthday(person.birthYear(), person.birthDay());

    row.setInt(field::UID, person.uid());
    {
        char16_t text[kNameBuffer];
        row.setText(field::Name, names.fullName(person, data, text));
    }
    const quint16 nation = person.nationId();
    if (nation >= data.nations.size())
        nationText(nation, data.nations);   // throws
    row.setText(field::Nation, data.nations[nation]);
    row.setDate(field::Brithday, born);
    row.setInt(field::Age, ageAt(born, data.gameDate));
    const qint32 club = person.clubId();
    row.setText(field::Club, club < 0 || club >= data.clubs.size() ? noneText() : data.clubs[club]);
    {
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
    char16_t hex[8];
    row.setText(field::PersonOffset, QStringView(hex, offsetText(person.fileOffset, hex)));
    row.setText(field::PlayerOffset, QStringView(hex, offsetText(player.fileOffset, hex)));
}

// One person of a batch: where its blocks lie and the inputs that more than one column reads.
struct BatchRow
{
    const quint8 *person;
    const quint8 *player;
    quint32 personAt;
    quint32 playerAt;
    qint64 born;   // Julian day
    size_t index;  // the person's number
};

// True when the per-row path would store this person's row without an error; anything doubtful
// goes that path, which stores the row or reports the error in its own words.
bool plainRow(PersonBlock person, PlayerBlock player, const SaveData &data, qint64 &born)
{
    if (person.nationId() >= data.nations.size())
        return false;
    const quint16 year = person.birthYear();
    if (year < 1 || year > 9999)
        return false;
    const QDate date = birthday(year, person.birthDay());
    if (!date.isValid())
        return false;
    born = date.toJulianDay();
    quint8 high = player.leftFoot() | player.rightFoot();   // byte fields read unsigned
    for (int i = 0; i < kPersonalityCount; ++i)
        high |= person.personality(i);
    return high < 0x80;
}

// The rows of a batch stored column by column: each column array is written in one sweep over
// the batch, with the same values fillRow gives.
void storeBatch(PlayerTable &table, PlayerTable::RowBuilder &row, const std::vector<BatchRow> &batch,
                const SaveData &data, const NamePool &names)
{
    if (batch.empty())
        return;
    const int n = int(batch.size());
    std::optional<PlayerTable::ColumnBatch> batchOut(std::in_place, table, n);
    if (!batchOut->fits()) {
        // Near the texts' limit: row by row, which says where the limit is passed.
        batchOut.reset();
        for (const BatchRow &b : batch)
            appendPerson(row, b.index, PersonBlock{b.person, b.personAt}, PlayerBlock{b.player, b.playerAt},
                         data, names);
        return;
    }
    PlayerTable::ColumnBatch &out = *batchOut;
    auto person = [&](int r) { return PersonBlock{batch[size_t(r)].person, batch[size_t(r)].personAt}; };
    auto player = [&](int r) { return PlayerBlock{batch[size_t(r)].player, batch[size_t(r)].playerAt}; };

    qint32 *uid = out.ints(field::UID);
    for (int r = 0; r < n; ++r)
        uid[r] = person(r).uid();
    for (int r = 0; r < n; ++r) {
        char16_t text[kNameBuffer];
        out.appendText(field::Name, names.fullName(person(r), data, text));
    }
    for (int r = 0; r < n; ++r)
        out.appendText(field::Nation, data.nations[person(r).nationId()]);
    qint64 *days = out.days(field::Brithday);
    for (int r = 0; r < n; ++r)
        days[r] = batch[size_t(r)].born;
    const QDate gameDate = data.gameDate;
    qint32 *age = out.ints(field::Age);
    for (int r = 0; r < n; ++r)
        age[r] = ageAt(QDate::fromJulianDay(batch[size_t(r)].born), gameDate);
    for (int r = 0; r < n; ++r) {
        const qint32 club = person(r).clubId();
        out.appendText(field::Club, club < 0 || club >= data.clubs.size() ? noneText() : data.clubs[club]);
    }
    for (int r = 0; r < n; ++r) {
        const PlayerBlock p = player(r);
        quint8 ratings[15];
        for (int i = 0; i < 15; ++i)
            ratings[i] = p.positionRating(i);
        char16_t text[15 * 3];
        out.appendText(field::Position, QStringView(text, positionSummary(ratings, text)));
    }
    qint32 *ca = out.ints(field::CA);
    for (int r = 0; r < n; ++r)
        ca[r] = player(r).ca();
    qint32 *pa = out.ints(field::PA);
    for (int r = 0; r < n; ++r)
        pa[r] = player(r).pa();
    for (int i = 0; i < kPersonalityCount; ++i) {
        qint8 *col = out.bytes(field::FirstPersonality + i);
        for (int r = 0; r < n; ++r)
            col[r] = qint8(person(r).personality(i));
    }
    for (int i = 0; i < kAttributeCount; ++i) {
        qint8 *col = out.bytes(field::FirstAttribute + i);
        if (kScaled[i]) {
            for (int r = 0; r < n; ++r)
                col[r] = scaleAttribute(player(r).attribute(i), quint16(ca[r]));
        } else {
            for (int r = 0; r < n; ++r)
                col[r] = player(r).attribute(i);
        }
    }
    for (int i = 0; i < kPositionCount; ++i) {
        qint8 *col = out.bytes(field::FirstPosition + i);
        for (int r = 0; r < n; ++r)
            col[r] = qint8(player(r).positionRating(i));
    }
    qint8 *left = out.bytes(field::LFoot);
    qint8 *right = out.bytes(field::RFoot);
    for (int r = 0; r < n; ++r) {
        left[r] = qint8(player(r).leftFoot());
        right[r] = qint8(player(r).rightFoot());
    }
    char16_t hex[8];
    for (int r = 0; r < n; ++r)
        out.appendText(field::PersonOffset, QStringView(hex, offsetText(batch[size_t(r)].personAt, hex)));
    for (int r = 0; r < n; ++r)
        out.appendText(field::PlayerOffset, QStringView(hex, offsetText(batch[size_t(r)].playerAt, hex)));
    out.commit();
}

} // namespace

QString nameText(const QList<qint32> &indexTable, qint32 id, const QStringList &names)
{
    const QString *text = nameAt(indexTable, id, names);
    return text ? *text : QString();
}

QString fullName(PersonBlock person, const SaveData &data)
{
    // 65535 over the whole field: -1 (all bits set) is an ordinary, out-of-range id.
    if (person.commonNameId() != 65535) {
        const QString *common = nameAt(data.commonNameIndex, person.commonNameId(), data.names);
        if (common && !common->isEmpty())
            return *common;
    }
    const QString *first = nameAt(data.firstNameIndex, person.firstNameId(), data.names);
    const QString *second = nameAt(data.secondNameIndex, person.secondNameId(), data.names);
    QString name;
    name.reserve((first ? first->size() : 0) + 1 + (second ? second->size() : 0));
    if (first)
        name += *first;
    name += QLatin1Char(' ');
    if (second)
        name += *second;
    return name;
}

QString clubText(qint32 clubId, const QStringList &clubs)
{
    if (clubId < 0 || clubId >= clubs.size())
        return noneText();
    return clubs[clubId];
}

QString nationText(quint16 nationId, const QStringList &nations)
{
    if (nationId >= nations.size())
        throw RowError(QStringLiteral("list index error: nation id %1 has no nation name (%2 nations)")
                           .arg(nationId)
                           .arg(nations.size())
                           .toStdString());
    return nations[nationId];
}

QDate birthday(quint16 birthYear, quint16 birthDay)
{
    if (birthYear < 1 || birthYear > 9999)
        throw RowError(QStringLiteral("conversion error: birth year %1 forms no date (1 to 9999)")
                           .arg(birthYear)
                           .toStdString());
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
                  const std::function<void()> &beforeRecreate)
{
    if (beforeRecreate)
        beforeRecreate();
    table.close();
    table.create();
    log.timing(QStringLiteral("初始化数据库 %d"));

    PlayerTable::RowBuilder row(table);
    const NamePool names(data.names);
    const qint64 playerCount = qint64(data.playerCount());
    int rows = 0;
    for (size_t i = 0; i < data.personCount(); ++i) {
        const qint32 index = data.person(i).playerIndex();
        rows += index >= 0 && index < playerCount;
    }
    table.reserve(rows);
    SuspendedControls controls(table);
    // Rows go in batches, column by column; a person the batch cannot vouch for goes the
    // row-by-row way after the rows before it are stored, so an error keeps exactly those.
    constexpr size_t kBatchRows = 2048;
    std::vector<BatchRow> batch;
    batch.reserve(std::min<size_t>(kBatchRows, size_t(rows)));
    auto store = [&] {
        storeBatch(table, row, batch, data, names);
        batch.clear();
    };
    for (size_t i = 0; i < data.personCount(); ++i) {
        const PersonBlock person = data.person(i);
        if (person.playerIndex() == -1)
            continue;   // a non-player: no row
        const std::optional<PlayerBlock> player = data.playerOf(person);
        if (!player) {
            store();
            badPlayerIndex(i, person.fileOffset, person.playerIndex(), playerCount);
        }
        qint64 born = 0;
        if (!plainRow(person, *player, data, born)) {
            store();
            appendPerson(row, i, person, *player, data, names);
            continue;
        }
        batch.push_back(BatchRow{person.b, player->b, person.fileOffset, player->fileOffset, born, i});
        if (batch.size() == kBatchRows)
            store();
    }
    store();
    controls.release();
    log.timing(QStringLiteral("加载数据库 %d"));
}

} // namespace kestrel
