/*
 * Keeps, as one constant table, a reader's description of each player-table field: its meaning,
 * the range of its values and where in the save the value comes from. It hands these out by field
 * position, with a type name taken from the schema. The table is in schema field order, so the
 * position given to fieldInfo() and the one typeName() reads from playerFields() must name the
 * same field. Inserting or moving a schema field without moving its row here shifts every
 * description after it. Rows are UTF-8 literals, Chinese names included, and become QStrings only
 * when asked for. The fields command calls both functions once per position, for its text and JSON
 * tables.
 */
#include "FieldInfo.h"

#include "playertable/Schema.h"

#include <array>

namespace kestrel::cli {

namespace {

// One field's description as three UTF-8 C strings, which lets the whole table be constexpr; they
// become QStrings only in fieldInfo().
struct Row
{
    // The English meaning, with the Chinese name in parentheses for personality and attribute
    // fields; it becomes FieldInfo::meaning, the last column of the fields text table.
    const char *meaning;
    // The range of values as a reader sees it; the fields command writes it only in its JSON
    // output, and its text table points elsewhere for it.
    const char *range;
    // Where the value comes from in the save (block, byte offsets, any rescaling); like range,
    // only the JSON output of the fields command carries it.
    const char *derivation;
};

// In field order (the player table's schema).
constexpr std::array<Row, kFieldCount> kRows{{
    {"the person's unique id in the game", "-2147483648 to 2147483647",
     "person block bytes 4-7 (i32)"},
    {"full name: the common name, or first name + \" \" + second name", "up to 24 characters",
     "name ids of the person block through the three name-index tables and the name table"},
    {"nationality", "up to 10 characters",
     "nation id of the person block (u16, bytes 24-25) in the nation section's names"},
    {"birthday (the field is spelled Brithday)", "a date",
     "1 January of the birth year (bytes 22-23) plus the birth day (bytes 20-21) in days"},
    {"age at the game date in whole years of 365.25 days", "0 and up",
     "|game date - birthday| in days / 365.25, rounded down"},
    {"club, or \"None\" for none", "up to 40 characters",
     "club id of the person block (i32, bytes 42-45) in the club section's names; negative or unknown ids give \"None\""},
    {"positions rated 16 or more, best first, separated by \"/\" (e.g. DC/DR/DM)", "up to 48 characters",
     "the 15 position ratings of the player block read as 0-255"},
    {"current ability", "0 to 65535 (in practice 0-200)",
     "player block bytes 59-60 (u16)"},
    {"potential ability", "0 to 65535 (in practice 0-200)",
     "player block bytes 61-62 (u16)"},
    {"personality: adaptability (适应)", "0 to 127",
     "person block byte 52 (a value above 127 ends the load)"},
    {"personality: ambition (雄心)", "0 to 127",
     "person block byte 53 (a value above 127 ends the load)"},
    {"personality: determination (决心)", "0 to 127",
     "person block byte 54 (a value above 127 ends the load)"},
    {"personality: loyalty (忠诚)", "0 to 127",
     "person block byte 55 (a value above 127 ends the load)"},
    {"personality: handling pressure (承压)", "0 to 127",
     "person block byte 56 (a value above 127 ends the load)"},
    {"personality: professionalism (职业)", "0 to 127",
     "person block byte 57 (a value above 127 ends the load)"},
    {"personality: sportsmanship (体育)", "0 to 127",
     "person block byte 58 (a value above 127 ends the load)"},
    {"personality: temperament (脾气)", "0 to 127",
     "person block byte 59 (a value above 127 ends the load)"},
    {"attribute: crossing (传中)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 8, rescaled with CA (the attribute scale)"},
    {"attribute: dribbling (带球)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 9, rescaled with CA (the attribute scale)"},
    {"attribute: tackling (抢断)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 10, rescaled with CA (the attribute scale)"},
    {"attribute: finishing (射门)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 11, rescaled with CA (the attribute scale)"},
    {"attribute: long shots (远射)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 12, rescaled with CA (the attribute scale)"},
    {"attribute: heading (头球)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 13 as stored (signed byte)"},
    {"attribute: jumping (弹跳)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 14 as stored (signed byte)"},
    {"attribute: passing (传球)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 15, rescaled with CA (the attribute scale)"},
    {"attribute: decisions (决断)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 16, rescaled with CA (the attribute scale)"},
    {"attribute: teamwork (团队)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 17 as stored (signed byte)"},
    {"attribute: pace (速度)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 18 as stored (signed byte)"},
    {"attribute: strength (强壮)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 19 as stored (signed byte)"},
    {"attribute: stamina (体能)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 20 as stored (signed byte)"},
    {"attribute: technique (技术)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 21 as stored (signed byte)"},
    {"attribute: consistency (稳定)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 22 as stored (signed byte)"},
    {"attribute: aggression (侵略)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 23 as stored (signed byte)"},
    {"attribute: important matches (大赛)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 24 as stored (signed byte)"},
    {"attribute: injury proneness (伤病)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 25 as stored (signed byte)"},
    {"attribute: leadership (领导)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 26 as stored (signed byte)"},
    {"attribute: versatility (多样)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 27 as stored (signed byte)"},
    {"attribute: set pieces (死球)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 28 as stored (signed byte)"},
    {"attribute: penalty taking (点球)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 29 as stored (signed byte)"},
    {"attribute: vision (视野)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 30, rescaled with CA (the attribute scale)"},
    {"attribute: off the ball (跑位)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 31, rescaled with CA (the attribute scale)"},
    {"attribute: positioning (站位)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 32, rescaled with CA (the attribute scale)"},
    {"attribute: work rate (工投)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 33 as stored (signed byte)"},
    {"attribute: flair (才华)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 34 as stored (signed byte)"},
    {"attribute: handling (手型)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 35, rescaled with CA (the attribute scale)"},
    {"attribute: kicking (大脚)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 36, rescaled with CA (the attribute scale)"},
    {"attribute: agility (灵活)", "-128 to 127 (1 to 20 in a normal save)",
     "player block byte 37 as stored (signed byte)"},
    {"attribute: aerial reach (高空)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 38, rescaled with CA (the attribute scale)"},
    {"attribute: reflexes (反应)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 39, rescaled with CA (the attribute scale)"},
    {"attribute: communication (交流)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 40, rescaled with CA (the attribute scale)"},
    {"attribute: throwing (手球)", "-128 to 127 (4 to 32 for stored bytes 0-127 and CA 0-200)",
     "player block byte 41, rescaled with CA (the attribute scale)"},
    {"position rating: goalkeeper", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 42 (signed byte)"},
    {"position rating: sweeper", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 43 (signed byte)"},
    {"position rating: defender, left", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 44 (signed byte)"},
    {"position rating: defender, centre", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 45 (signed byte)"},
    {"position rating: defender, right", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 46 (signed byte)"},
    {"position rating: defensive midfielder", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 47 (signed byte)"},
    {"position rating: midfielder, left", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 48 (signed byte)"},
    {"position rating: midfielder, centre", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 49 (signed byte)"},
    {"position rating: midfielder, right", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 50 (signed byte)"},
    {"position rating: attacking midfielder, left", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 51 (signed byte)"},
    {"position rating: attacking midfielder, centre", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 52 (signed byte)"},
    {"position rating: attacking midfielder, right", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 53 (signed byte)"},
    {"position rating: striker", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 54 (signed byte)"},
    {"position rating: wing-back, left", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 55 (signed byte)"},
    {"position rating: wing-back, right", "-128 to 127 (stored bytes 128-255 show as negative)",
     "player block byte 56 (signed byte)"},
    {"left-foot rating", "0 to 127",
     "player block byte 57 (a value above 127 ends the load)"},
    {"right-foot rating", "0 to 127",
     "player block byte 58 (a value above 127 ends the load)"},
    {"球员信息 (person record): file offset of the person block", "8 upper-case hexadecimal digits",
     "where the person block starts in the save"},
    {"球员属性 (player record): file offset of the player block", "8 upper-case hexadecimal digits",
     "where the player block starts in the save"},
}};

} // namespace

// Looks up the row at this position and converts its three strings from UTF-8, so the Chinese
// names survive into QString; e.g. fieldInfo(17) gives the meaning "attribute: crossing (传中)",
// counting rows from UID at 0.
FieldInfo fieldInfo(int field)
{
    // at() checks the position: a negative field converts to a huge size_t and, like one past the
    // last row, throws std::out_of_range instead of reading outside the table.
    const Row &r = kRows.at(size_t(field));
    // Brace-initialised, so the order meaning, range, derivation must match FieldInfo's member
    // order, or the strings land in the wrong members.
    return {QString::fromUtf8(r.meaning), QString::fromUtf8(r.range), QString::fromUtf8(r.derivation)};
}

// Names a field's storage type for the fields listing; the type comes from the schema's FieldDef,
// not from this file's table, and is indexed by the same position as fieldInfo().
QString typeName(int field)
{
    // Each of the four FieldType values has its own case; DateTime is shown as "date", matching
    // the "a date" range of its row.
    switch (playerFields().at(size_t(field)).type) {
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::DateTime: return QStringLiteral("date");
    case FieldType::Byte: return QStringLiteral("byte");
    }
    // Reached only when the type holds a value outside the four cases; the caller then gets an
    // empty name and an empty Type cell.
    return {};
}

} // namespace kestrel::cli
