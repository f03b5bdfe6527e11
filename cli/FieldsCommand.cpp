// kestrel-cli fields: the 70 fields of the player table.
#include "Commands.h"
#include "FieldInfo.h"

#include "export/Exporters.h"
#include "export/JsonExport.h"
#include "export/OutputFile.h"
#include "playertable/Schema.h"

namespace kestrel::cli {

namespace {

// Text fields: their most characters; other fields: the size of the value.
QString widthText(const FieldDef &def)
{
    // The Width column: a text field shows its most characters, from FieldDef::size (a size of 24
    // shows "24"); the other types show a fixed label, since their size follows from the type.
    switch (def.type) {
    case FieldType::Text: return QString::number(def.size);
    case FieldType::Integer: return QStringLiteral("32-bit");
    case FieldType::Byte: return QStringLiteral("8-bit");
    case FieldType::DateTime: return QStringLiteral("date");
    }
    // Only for a type outside the four cases: an empty cell.
    return {};
}

// Columns padded by display width: CJK characters take two columns on a terminal.
int displayWidth(const QString &s)
{
    int w = 0;
    // Counts each UTF-16 unit: units in the listed wide East Asian ranges (Hangul, CJK, fullwidth
    // forms) count 2, all others 1; e.g. "传中" counts 4 and "DC" counts 2.
    for (QChar c : s)
        w += (c.unicode() >= 0x1100 && (c.unicode() <= 0x115F || (c.unicode() >= 0x2E80 && c.unicode() <= 0xA4CF)
                                        || (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
                                        || (c.unicode() >= 0xF900 && c.unicode() <= 0xFAFF)
                                        || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFF60)))
            ? 2 : 1;
    return w;
}

QString padded(const QString &s, int width)
{
    // Pads with spaces up to the display width and never truncates: padded("传中", 10) adds 6
    // spaces, while a cell longer than the width gets none and pushes the next column right.
    return s + QString(std::max(0, width - displayWidth(s)), u' ');
}

QByteArray textTable()
{
    // The header uses the same widths as the rows (4, 10, 9, 8), so the columns line up; Meaning
    // comes last and is not padded.
    QString out = padded(QStringLiteral("#"), 4) + padded(QStringLiteral("Field"), 10) + padded(QStringLiteral("Type"), 9)
        + padded(QStringLiteral("Width"), 8) + QStringLiteral("Meaning\n");
    const auto &fields = playerFields();
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldDef &def = fields[size_t(i)];
        out += padded(QString::number(i), 4) + padded(def.name, 10) + padded(typeName(i), 9)
            + padded(widthText(def), 8) + fieldInfo(i).meaning + u'\n';
    }
    // The text table leaves out range and derivation; only jsonTable() writes them.
    out += QStringLiteral("\nRanges and how each value is derived: docs/fields.md, or --format json.\n");
    return out.toUtf8();
}

// Builds the JSON by hand as bytes: one object per field on its own line, with strings escaped
// through appendJsonString. Width is a number only for text fields and null for the rest, unlike
// the text table's "32-bit" or "date" labels.
QByteArray jsonTable()
{
    QByteArray out = "[";
    const auto &fields = playerFields();
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldDef &def = fields[size_t(i)];
        const FieldInfo info = fieldInfo(i);
        // The comma goes before every object but the first, which keeps the array valid JSON with
        // no trailing comma.
        out += i ? ",\n{" : "\n{";
        out += "\"index\":" + QByteArray::number(i) + ",\"name\":";
        appendJsonString(out, def.name);
        out += ",\"type\":";
        appendJsonString(out, typeName(i));
        out += ",\"width\":";
        if (def.type == FieldType::Text)
            out += QByteArray::number(def.size);
        else
            out += "null";
        out += ",\"meaning\":";
        appendJsonString(out, info.meaning);
        out += ",\"range\":";
        appendJsonString(out, info.range);
        out += ",\"derivation\":";
        appendJsonString(out, info.derivation);
        out += '}';
    }
    out += "\n]\n";
    return out;
}

} // namespace

Command fieldsCommand()
{
    return Command{
        .name = QStringLiteral("fields"),
        .summary = QStringLiteral("the 70 fields: name, type, width, meaning"),
        .description = QStringLiteral("Lists the 70 fields of the player table in order: name, type, width (the\n"
                                      "most characters of a text field) and meaning. These names are the ones\n"
                                      "--filter, --columns and --sort take, in any case."),
        .output = Output::File,
        .options = {{{QStringLiteral("format")}, QStringLiteral("text (default) or json (adds each field's range and "
                                                                "derivation)."), QStringLiteral("FORMAT")}},
        .prepare = [](const Invocation &inv) -> Run {
            // --format ignores case, so JSON and json both choose JSON; with no --format the text
            // table is chosen.
            const QString kind = inv.isSet(QStringLiteral("format")) ? inv.value(QStringLiteral("format")).toLower()
                                                                     : QStringLiteral("text");
            // The format is checked in prepare, so an unknown one ends as a UsageError before the
            // run writes anything.
            if (kind != u"text" && kind != u"json")
                throw UsageError{QStringLiteral("--format: unknown format %1 (text or json)")
                                     .arg(echoed(inv.value(QStringLiteral("format"))))};
            // Only the choice is captured; the table is built when the run writes it to the
            // target.
            return [json = kind == u"json"](Invocation &inv) {
                writeTarget(inv.target, json ? jsonTable() : textTable());
                return int(Success);
            };
        },
    };
}

} // namespace kestrel::cli
