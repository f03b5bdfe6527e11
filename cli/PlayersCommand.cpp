#include "Commands.h"

#include "export/Exporters.h"
#include "playertable/LoadPath.h"
#include "playertable/PlayerTable.h"
#include "savefile/SaveData.h"

#include <QSaveFile>
#include <charconv>
#include <optional>
#include <cstdio>

using namespace kestrel;

namespace {

const char kPlayersUsage[] =
    "usage: kestrel-cli players SAVE [--filter EXPR] [--sort TEXT] [--columns LIST|all]\n"
    "                               [--format csv|xls|json] [--output FILE] [--no-title]\n"
    "\n"
    "Loads SAVE and writes its players, one record per row.\n"
    "  --filter EXPR     keep the rows that pass EXPR, in the table's filter language\n"
    "                    (e.g. \"PA >= 150 and Club like '%United%'\"); default: every row\n"
    "  --sort TEXT       FIELD:D (descending) or FIELD:A (ascending); default PA:D\n"
    "  --columns LIST    comma-separated field names, written in field order;\n"
    "                    default Name,Nation,Age,Club,Position,CA,PA; 'all' for the 70 fields\n"
    "  --format FORMAT   csv (default), xls (BIFF worksheet, needs --output) or json\n"
    "  --output FILE     write to FILE instead of standard output\n"
    "  --no-title        leave out the title line (csv) or row (xls)\n"
    "Exit status: 0 success, 1 the load did not complete, 2 usage, filter or write error.\n";

struct UsageError
{
    QString message;
};

struct Options
{
    QString save;
    QString filter;
    QString sort = QStringLiteral("PA:D");
    QString columns = QStringLiteral("Name,Nation,Age,Club,Position,CA,PA");
    QString format = QStringLiteral("csv");
    QString output;
    bool title = true;
    bool help = false;
};

Options parseArgs(const QStringList &args)
{
    Options options;
    bool haveSave = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("%1 needs a value").arg(arg)};
            return args[++i];
        };
        if (arg == u"--help" || arg == u"-h")
            options.help = true;
        else if (arg == u"--filter")
            options.filter = value();
        else if (arg == u"--sort")
            options.sort = value();
        else if (arg == u"--columns")
            options.columns = value();
        else if (arg == u"--format")
            options.format = value();
        else if (arg == u"--output")
            options.output = value();
        else if (arg == u"--no-title")
            options.title = false;
        else if (arg.startsWith(u"--"))
            throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
        else if (haveSave)
            throw UsageError{QStringLiteral("more than one save given: %1").arg(arg)};
        else {
            options.save = arg;
            haveSave = true;
        }
    }
    if (options.help)
        return options;
    if (!haveSave || options.save.isEmpty())
        throw UsageError{QStringLiteral("no save file given")};
    if (options.format != u"csv" && options.format != u"xls" && options.format != u"json")
        throw UsageError{QStringLiteral("unknown format %1 (csv, xls or json)").arg(options.format)};
    if (options.format == u"xls" && options.output.isEmpty())
        throw UsageError{QStringLiteral("--format xls needs --output FILE")};
    return options;
}

std::vector<bool> shownColumns(const PlayerTable &table, const QString &list)
{
    std::vector<bool> shown(size_t(table.fieldCount()), false);
    if (list.trimmed() == u"all") {
        shown.assign(shown.size(), true);
        return shown;
    }
    for (const QString &part : list.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        const int index = table.fieldIndex(name);
        if (index < 0)
            throw UsageError{QStringLiteral("unknown column %1").arg(name)};
        shown[size_t(index)] = true;
    }
    return shown;
}

// Appends a JSON string: texts are escaped as JSON requires; everything else passes as UTF-8.
void appendJsonString(QByteArray &out, QStringView text)
{
    out += '"';
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += text.sliced(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const char *escape = nullptr;
        char hexEscape[8];
        if (u == u'"')
            escape = "\\\"";
        else if (u == u'\\')
            escape = "\\\\";
        else if (u == u'\n')
            escape = "\\n";
        else if (u == u'\r')
            escape = "\\r";
        else if (u == u'\t')
            escape = "\\t";
        else if (u < 0x20) {
            std::snprintf(hexEscape, sizeof hexEscape, "\\u%04x", unsigned(u));
            escape = hexEscape;
        }
        if (escape) {
            flush(i);
            out += escape;
            runStart = i + 1;
        }
    }
    flush(text.size());
    out += '"';
}

// YYYY-MM-DD; unlike Qt::ISODate it still gives a text for a year past 9999 (a birth year of
// 9999 plus a large birth day).
QString isoDate(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Where output goes: standard output, or a file that replaces FILE only once complete.
class Sink
{
public:
    explicit Sink(const QString &path) : m_path(path)
    {
        if (m_path.isEmpty())
            return;
        m_file.emplace(m_path);
        if (!m_file->open(QIODevice::WriteOnly))
            fail();
    }
    void write(const QByteArray &bytes)
    {
        if (m_file) {
            if (m_file->write(bytes) != bytes.size())
                fail();
        } else if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())) {
            throw ExportError("cannot write to standard output");
        }
    }
    void finish()
    {
        if (m_file) {
            if (!m_file->commit())
                fail();
        } else if (std::fflush(stdout) != 0) {
            throw ExportError("cannot write to standard output");
        }
    }

private:
    [[noreturn]] void fail()
    {
        throw ExportError(QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString()).toStdString());
    }
    QString m_path;
    std::optional<QSaveFile> m_file;
};

// An array of objects keyed by field name in field order, written in chunks so that the whole
// text never sits in memory.
void writeJson(PlayerTable &table, const std::vector<bool> &shown, Sink &sink)
{
    std::vector<int> fields;
    std::vector<QByteArray> keys;
    for (int i = 0; i < table.fieldCount(); ++i)
        if (shown[size_t(i)]) {
            fields.push_back(i);
            QByteArray key;
            appendJsonString(key, table.field(i).name);
            keys.push_back(key + ':');
        }

    constexpr qsizetype kChunk = 1 << 20;
    QByteArray out;
    out.reserve(kChunk + 4096);
    out += '[';
    bool firstRecord = true;
    for (int row : table.records()) {
        out += firstRecord ? "\n{" : ",\n{";
        firstRecord = false;
        for (size_t k = 0; k < fields.size(); ++k) {
            const int f = fields[k];
            if (k)
                out += ',';
            out += keys[k];
            if (table.isNull(row, f)) {
                out += "null";
                continue;
            }
            switch (table.field(f).type) {
            case FieldType::Integer:
            case FieldType::Byte: {
                char digits[16];
                const auto end = std::to_chars(digits, digits + sizeof digits, table.intValue(row, f)).ptr;
                out.append(digits, end - digits);
                break;
            }
            case FieldType::Text:
                appendJsonString(out, table.textValue(row, f));
                break;
            case FieldType::DateTime:
                appendJsonString(out, isoDate(table.dateValue(row, f)));
                break;
            }
        }
        out += '}';
        if (out.size() >= kChunk) {
            sink.write(out);
            out.clear();
        }
    }
    out += firstRecord ? "]\n" : "\n]\n";
    sink.write(out);
    sink.finish();
}

void printError(const QString &message)
{
    std::fprintf(stderr, "kestrel-cli players: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int runPlayers(const QStringList &args)
{
    Options options;
    try {
        options = parseArgs(args);
    } catch (const UsageError &e) {
        printError(e.message);
        std::fputs(kPlayersUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kPlayersUsage, stdout);
        return 0;
    }

    PlayerTable table;
    std::vector<bool> shown;
    try {
        shown = shownColumns(table, options.columns);
    } catch (const UsageError &e) {
        printError(e.message);
        return 2;
    }

    SaveData data;
    RunLog log;
    try {
        loadPlayers(options.save, data, table, log);
    } catch (const std::exception &e) {
        printError(QStringLiteral("the load of %1 did not complete: %2")
                       .arg(options.save, QString::fromUtf8(e.what())));
        return 1;
    }
    // The table holds everything the output needs: the save buffer and the items can go.
    data = SaveData{};

    try {
        if (!options.filter.isEmpty()) {
            table.setFilterText(options.filter);
            table.setFiltered(true);
        }
        table.setSortText(options.sort);

        ExportOptions exportOptions;
        exportOptions.shown = shown;
        exportOptions.writeTitle = options.title;
        if (options.format == u"xls")
            exportBiff(table, options.output, exportOptions);
        else if (options.format == u"csv" && !options.output.isEmpty())
            exportCsv(table, options.output, exportOptions);
        else if (options.format == u"csv") {
            Sink out{QString()};
            out.write(csvBytes(table, exportOptions));
            out.finish();
        } else {
            Sink out(options.output);
            writeJson(table, shown, out);
        }
    } catch (const std::exception &e) {
        printError(QString::fromUtf8(e.what()));
        return 2;
    }
    return 0;
}
