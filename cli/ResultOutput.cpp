#include "ResultOutput.h"

#include "export/Exporters.h"
#include "export/JsonExport.h"
#include "export/OutputFile.h"
#include "export/XlsxExport.h"
#include "playertable/LoadPath.h"
#include "savefile/LoadMessages.h"
#include "savefile/SaveData.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kestrel::cli {

int loadForCommand(const QString &command, const QString &save, PlayerTable &table)
{
    SaveData data;
    RunLog log;
    try {
        loadPlayers(save, data, table, log);
    } catch (const SaveError &e) {
        const LoadFailureText text = describeLoadFailure(e, MessageLanguage::English);
        printError(command, QStringLiteral("the load of %1 did not complete: %2").arg(save, text.summary));
        printError(command, QStringLiteral("detail: ") + text.detail);
        return LoadFailed;
    } catch (const std::exception &e) {
        printError(command, QStringLiteral("the load of %1 did not complete: a player record could not be "
                                           "read: %2").arg(save, QString::fromUtf8(e.what())));
        return LoadFailed;
    }
    return Success;
}

QString filterErrorMessage(const QString &option, const QString &message)
{
    QString text = message;
    static const QRegularExpression unknown(QStringLiteral("unknown field \"([^\"]*)\""));
    const QRegularExpressionMatch m = unknown.match(text);
    if (m.hasMatch())
        text += suggestionFor(m.captured(1));
    return option + QStringLiteral(": ") + text;
}

OutputOptions::OutputOptions()
    : m_format(QStringList{QStringLiteral("format")},
               QStringLiteral("csv, json, xlsx (Office Open XML) or xls (BIFF worksheet). Default: from the output "
                              "file's name (.json, .xlsx, .xls), else csv; xlsx and xls need --output."),
               QStringLiteral("FORMAT"))
    , m_output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
               QStringLiteral("Write to FILE; - is standard output (the default). A regular file is replaced only "
                              "once complete; the loaded save is never overwritten."),
               QStringLiteral("FILE"))
    , m_noTitle(QStringList{QStringLiteral("no-title")}, QStringLiteral("Leave out the title line (csv) or row (xls, xlsx)."))
    , m_bom(QStringList{QStringLiteral("bom")}, QStringLiteral("Begin the CSV with a UTF-8 byte-order mark (for Excel)."))
{
}

void OutputOptions::addTo(CommandParser &cmd) const
{
    for (const QCommandLineOption *o : {&m_format, &m_output, &m_noTitle, &m_bom})
        cmd.addOption(*o);
}

void OutputOptions::read(QCommandLineParser &p)
{
    if (p.isSet(m_output))
        output = p.value(m_output);
    if (output.isEmpty())
        throw UsageError{QStringLiteral("--output: an empty file name (use - for standard output)")};
    if (p.isSet(m_format)) {
        format = p.value(m_format).toLower();
    } else if (output != u"-") {
        const QString suffix = QFileInfo(output).suffix().toLower();
        if (suffix == u"json" || suffix == u"xlsx" || suffix == u"xls")
            format = suffix;
    }
    const QStringList formats{QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("xlsx"), QStringLiteral("xls")};
    if (!formats.contains(format))
        throw UsageError{QStringLiteral("--format: unknown format %1 (csv, json, xlsx or xls)").arg(p.value(m_format))};
    if ((format == u"xls" || format == u"xlsx") && !p.isSet(m_output))
        throw UsageError{QStringLiteral("--format %1 needs --output FILE (-o - for standard output)").arg(format)};
    title = !p.isSet(m_noTitle);
    bom = p.isSet(m_bom);
    if (bom && format != u"csv")
        throw UsageError{QStringLiteral("--bom is for --format csv")};
}

int OutputOptions::refuseSave(const QString &command, const QString &save) const
{
    try {
        if (output != u"-")
            refuseSameFile(output, save);
    } catch (const ExportError &e) {
        printError(command, e.message());
        return OutputFailed;
    }
    return Success;
}

int OutputOptions::write(const QString &command, PlayerTable &table, const std::vector<int> &columns) const
{
    ExportOptions options;
    options.order = columns;
    options.writeTitle = title;
    options.bom = bom;
    try {
        if (format == u"csv")
            writeTarget(output, csvBytes(table, options));
        else if (format == u"xls")
            writeTarget(output, biffBytes(table, options));
        else if (format == u"json")
            writeTarget(output, jsonBytes(table, options));
        else
            exportXlsx(table, output, options);
    } catch (const std::exception &e) {
        printError(command, QString::fromUtf8(e.what()));
        return OutputFailed;
    }
    return Success;
}

std::vector<int> resultColumns(const QString &list, const std::vector<FieldDef> &fields)
{
    std::vector<int> columns;
    if (list.trimmed().compare(u"all", Qt::CaseInsensitive) == 0) {
        for (int f = 0; f < int(fields.size()); ++f)
            columns.push_back(f);
        return columns;
    }
    for (const QString &part : list.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            throw UsageError{QStringLiteral("--columns: an empty field name")};
        int f = -1;
        for (size_t i = 0; i < fields.size() && f < 0; ++i)
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                f = int(i);
        const bool playerBased = fields.size() >= size_t(kFieldCount) && fields[0].name == playerFields()[0].name;
        if (f < 0 && !playerBased) {
            QStringList names;
            for (const FieldDef &d : fields)
                names << d.name;
            throw UsageError{QStringLiteral("--columns: unknown field \"%1\" (%2)").arg(name, names.join(QStringLiteral(", ")))};
        }
        if (f < 0) {
            QStringList extra;
            for (size_t i = kFieldCount; i < fields.size(); ++i)
                extra << fields[i].name;
            const QString also = extra.isEmpty() ? QString() : QStringLiteral(" (or %1)").arg(extra.join(QStringLiteral(", ")));
            throw UsageError{QStringLiteral("--columns: unknown field \"%1\"").arg(name) + suggestionFor(name) + also};
        }
        if (std::find(columns.begin(), columns.end(), f) != columns.end())
            throw UsageError{QStringLiteral("--columns: %1 is given twice").arg(fields[size_t(f)].name)};
        columns.push_back(f);
    }
    return columns;
}

} // namespace kestrel::cli
