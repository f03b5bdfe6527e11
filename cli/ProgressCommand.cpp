// kestrel-cli progress EARLIER LATER: the players of two saves of one career, matched by UID,
// with their earlier values and changes.
#include "Commands.h"

#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "export/XlsxExport.h"
#include "progress/ProgressTable.h"

#include <QCommandLineParser>
#include <cstdio>

using namespace kestrel;
using namespace kestrel::progress;

namespace {

enum Exit { Ok = 0, LoadFailed = 1, Usage = 2, NotWritten = 3 };

const char kDefaultColumns[] = "Name,Age,Status,Club,Club0,CA,CA0,dCA,PA,dPA";

void printError(const QString &message)
{
    std::fprintf(stderr, "kestrel-cli progress: %s\n", message.toLocal8Bit().constData());
}

struct UsageError
{
    QString message;
};

// Field names compare without regard to case; the shown fields are written in field order.
std::vector<bool> shownColumns(const PlayerTable &table, const QString &list)
{
    std::vector<bool> shown(size_t(table.fieldCount()), false);
    if (list.trimmed().compare(u"all", Qt::CaseInsensitive) == 0) {
        shown.assign(shown.size(), true);
        return shown;
    }
    for (const QString &part : list.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        int index = table.fieldIndex(name);
        for (int f = 0; index < 0 && f < table.fieldCount(); ++f)
            if (table.field(f).name.compare(name, Qt::CaseInsensitive) == 0)
                index = f;
        if (index < 0)
            throw UsageError{QStringLiteral("unknown column %1").arg(name)};
        shown[size_t(index)] = true;
    }
    return shown;
}

// The sort text with its field name spelt as the table spells it.
QString canonicalSort(const PlayerTable &table, const QString &sort)
{
    const QString text = sort.trimmed();
    const qsizetype colon = text.lastIndexOf(u':');
    const QString name = colon < 0 ? text : text.left(colon);
    for (int f = 0; f < table.fieldCount(); ++f)
        if (table.field(f).name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return table.field(f).name + (colon < 0 ? QString() : text.mid(colon).toUpper());
    return text;
}

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(u));
            out += escape;
        } else {
            out += QString(c).toUtf8();
        }
    }
    out += '"';
}

// An array of objects keyed by field name, in field order; empty values are null.
QByteArray jsonBytes(const PlayerTable &table, const std::vector<bool> &shown)
{
    QByteArray out = "[";
    bool first = true;
    for (int row : table.records()) {
        out += first ? "\n{" : ",\n{";
        first = false;
        bool firstField = true;
        for (int f = 0; f < table.fieldCount(); ++f) {
            if (!shown[size_t(f)])
                continue;
            if (!firstField)
                out += ',';
            firstField = false;
            appendJsonString(out, table.field(f).name);
            out += ':';
            if (table.isNull(row, f))
                out += "null";
            else if (table.field(f).type == FieldType::Integer || table.field(f).type == FieldType::Byte)
                out += QByteArray::number(table.intValue(row, f));
            else if (table.field(f).type == FieldType::DateTime)
                appendJsonString(out, table.dateValue(row, f).toString(Qt::ISODate));
            else
                appendJsonString(out, table.textValue(row, f));
        }
        out += '}';
    }
    out += first ? "]\n" : "\n]\n";
    return out;
}

void writeStdout(const QByteArray &bytes)
{
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw ExportError("cannot write to standard output");
}

} // namespace

int runProgress(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Compares two saves of one career: one row per player matched by UID, with Status (both, new,\n"
        "gone), Club0 and, for Age, CA, PA, the personality ratings, the attributes, the position and\n"
        "foot ratings, the earlier value <name>0 and the change d<name>. Saves given in the wrong\n"
        "order are compared the right way round. Exit status: 0 success, 1 a save is unreadable or\n"
        "not a complete save, 2 usage error (also a wrong filter, sort or column), 3 output not written."));
    parser.addPositionalArgument(QStringLiteral("EARLIER"), QStringLiteral("the earlier save"));
    parser.addPositionalArgument(QStringLiteral("LATER"), QStringLiteral("the later save"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help"));
    const QCommandLineOption filter(QStringLiteral("filter"),
                                    QStringLiteral("keep the rows that pass EXPR (e.g. \"dCA >= 10 and Age <= 21\")"),
                                    QStringLiteral("EXPR"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("both, new, gone or all (default)"),
                                    QStringLiteral("STATUS"), QStringLiteral("all"));
    const QCommandLineOption sort(QStringLiteral("sort"), QStringLiteral("FIELD:D or FIELD:A; default dCA:D"),
                                  QStringLiteral("TEXT"), kDefaultSort);
    const QCommandLineOption columns(QStringLiteral("columns"),
                                     QStringLiteral("comma-separated field names or 'all'; default %1")
                                         .arg(QString::fromLatin1(kDefaultColumns)),
                                     QStringLiteral("LIST"), QString::fromLatin1(kDefaultColumns));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("csv (default), json, xlsx or xls"),
                                    QStringLiteral("FORMAT"), QStringLiteral("csv"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("write to FILE instead of standard output"), QStringLiteral("FILE"));
    const QCommandLineOption noTitle(QStringLiteral("no-title"), QStringLiteral("leave out the title line or row"));
    parser.addOptions({help, filter, status, sort, columns, format, output, noTitle});

    const auto usage = [&](const QString &message) {
        printError(message);
        std::fputs(qPrintable(parser.helpText()), stderr);
        return int(Usage);
    };
    if (!parser.parse(QStringList{QStringLiteral("kestrel-cli progress")} + args))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return Ok;
    }
    if (parser.positionalArguments().size() != 2)
        return usage(QStringLiteral("give the earlier and the later save"));
    ProgressQuery query;
    query.earlierPath = parser.positionalArguments()[0];
    query.laterPath = parser.positionalArguments()[1];
    query.filter = parser.value(filter);
    if (!parseStatusChoice(parser.value(status), query.status))
        return usage(QStringLiteral("unknown status %1 (both, new, gone or all)").arg(parser.value(status)));
    const QString fmt = parser.value(format).toLower();
    if (fmt != u"csv" && fmt != u"json" && fmt != u"xlsx" && fmt != u"xls")
        return usage(QStringLiteral("unknown format %1 (csv, json, xlsx or xls)").arg(fmt));
    const QString target = parser.value(output);
    if ((fmt == u"xlsx" || fmt == u"xls") && target.isEmpty())
        return usage(QStringLiteral("--format %1 needs --output FILE").arg(fmt));

    std::vector<bool> shown;
    try {
        shown = shownColumns(PlayerTable(progressFields()), parser.value(columns));
    } catch (const UsageError &e) {
        return usage(e.message);
    }

    Progress progress;
    try {
        progress = loadProgress(query.earlierPath, query.laterPath);
    } catch (const ProgressLoadError &e) {
        printError(QStringLiteral("cannot compare: %1 did not load: %2").arg(e.path(), e.message()));
        return LoadFailed;
    }
    for (const QString &note : progress.report.notes())
        printError(note);
    printError(progress.report.summary());

    PlayerTable &table = *progress.table;
    try {
        applyQuery(table, query.filter, query.status, canonicalSort(table, parser.value(sort)));
    } catch (const TableError &e) {
        return usage(e.message());
    }

    ExportOptions options;
    options.shown = shown;
    options.writeTitle = !parser.isSet(noTitle);
    try {
        if (!target.isEmpty() && target != u"-") {
            refuseSameFile(target, query.earlierPath);
            refuseSameFile(target, query.laterPath);
        }
        if (fmt == u"xlsx")
            exportXlsx(table, target, options);
        else if (fmt == u"xls")
            exportBiff(table, target, options);
        else {
            const QByteArray bytes = fmt == u"json" ? jsonBytes(table, shown) : csvBytes(table, options);
            if (target.isEmpty() || target == u"-")
                writeStdout(bytes);
            else
                writeOutput(target, bytes);
        }
    } catch (const std::exception &e) {
        printError(QString::fromUtf8(e.what()));
        return NotWritten;
    }
    return Ok;
}
