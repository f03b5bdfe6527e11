#include "CliSupport.h"

#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "playertable/Schema.h"

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "unknown"
#endif
#ifndef KESTREL_DOC_DIR
#define KESTREL_DOC_DIR "docs"
#endif

namespace kestrel::cli {

QString version()
{
    return QStringLiteral(KESTREL_VERSION);
}

QString helpFooter()
{
    return QStringLiteral(
               "\nExit status (every command):\n"
               "  0  success\n"
               "  1  the file could not be read or is not a complete save\n"
               "  2  usage error: bad option or value, unknown field, bad filter\n"
               "  3  the output could not be written (or is a loaded save), or standard\n"
               "     output or standard error is a save the command names (nothing is written)\n"
               "  141  the reader of standard output went away (nothing more is written)\n"
               "Errors go to standard error.\n"
               "\n"
               "Field names are matched without regard to case; `kestrel-cli fields` lists them.\n"
               "The filter language: docs/filter-language.md; the fields: docs/fields.md\n"
               "(installed in %1).\n")
        .arg(QStringLiteral(KESTREL_DOC_DIR));
}

QStringList closestFields(const QString &name, int count)
{
    return closestFieldNames(name, playerFields(), count);
}

QString suggestionFor(const QString &name)
{
    return QStringLiteral("; did you mean %1? (`kestrel-cli fields` lists all %2)")
        .arg(closestFields(name).join(QStringLiteral(", ")))
        .arg(kFieldCount);
}

int resolveField(const QString &name, const QString &what)
{
    const QString trimmed = name.trimmed();
    const auto &fields = playerFields();
    for (int i = 0; i < kFieldCount; ++i)
        if (fields[size_t(i)].name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return i;
    throw UsageError{QStringLiteral("%1: unknown field \"%2\"").arg(what, echoed(trimmed)) + suggestionFor(trimmed)};
}

CommandParser::CommandParser(const QString &command, const QString &description, int savePositionals)
    : m_command(command)
    , m_savePositionals(savePositionals)
    , m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."))
    , m_version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                QStringLiteral("Show Kestrel's version and exit."))
{
    m_parser.setApplicationDescription(description);
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
}

void CommandParser::addPositional(const QString &name, const QString &description, const QString &syntax)
{
    m_parser.addPositionalArgument(name, description, syntax);
}

bool CommandParser::parse(const QStringList &args, int maxPositionals)
{
    const QString program = m_command.isEmpty() ? QStringLiteral("kestrel-cli")
                                                : QStringLiteral("kestrel-cli ") + m_command;
    if (!m_parser.parse(QStringList{program} + args)) {
        const QStringList unknown = m_parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString &n = unknown.first();
            throw UsageError{QStringLiteral("unknown option %1%2").arg(n.size() == 1 ? QStringLiteral("-")
                                                                                      : QStringLiteral("--"), echoed(n))};
        }
        throw UsageError{m_parser.errorText()};
    }
    // From here on the messages, the help and the version are kept off these saves alone.
    const QStringList positionals = m_parser.positionalArguments();
    streams::nameSaves(positionals.mid(0, m_savePositionals));
    if (m_parser.isSet(m_help)) {
        writeStdout(helpText().toUtf8());
        return false;
    }
    if (m_parser.isSet(m_version)) {
        writeStdout(QStringLiteral("kestrel-cli %1\n").arg(version()).toUtf8());
        return false;
    }
    if (positionals.size() > maxPositionals)
        throw UsageError{QStringLiteral("unexpected argument \"%1\"").arg(echoed(positionals.at(maxPositionals)))};
    return true;
}

QString CommandParser::helpText() const
{
    QString text = m_parser.helpText();
    // QCommandLineParser names the program as argv[0]; show the command as typed.
    const QString program = m_command.isEmpty() ? QStringLiteral("kestrel-cli")
                                                : QStringLiteral("kestrel-cli ") + m_command;
    const qsizetype lineEnd = text.indexOf(u'\n');
    if (text.startsWith(QLatin1String("Usage: ")) && lineEnd > 0) {
        QString usage = text.left(lineEnd);
        usage.replace(7, usage.indexOf(u' ', 7) < 0 ? usage.size() - 7 : usage.indexOf(u' ', 7) - 7, program);
        text = usage + text.mid(lineEnd);
    }
    return text + helpFooter();
}

void writeStdout(const QByteArray &bytes)
{
    streams::writeStandardOutput(bytes);
}

void writeTarget(const QString &target, const QByteArray &bytes)
{
    writeFile(target, bytes, ProtectedSaves::current());
}

void writeTarget(const QString &target, const QByteArray &bytes, const ProtectedFiles &saves)
{
    writeFile(target, bytes, saves);
}

TableFormat outputFormat(const QString &formatOption, const QString &output)
{
    if (!formatOption.isEmpty()) {
        if (const auto f = tableFormatNamed(formatOption))
            return *f;
        throw UsageError{QStringLiteral("--format: unknown format %1 (csv, json, xlsx or xls)").arg(echoed(formatOption))};
    }
    return tableFormatOfPath(output).value_or(TableFormat::Csv);
}

int outputFailed(const QString &command, const ExportError &error)
{
    if (error.kind() == ExportErrorKind::ClosedPipe)
        return ClosedPipe;
    printError(command, error.message());
    return OutputFailed;
}

void checkArguments(int argc, char *argv[])
{
    const QString fault = argumentNotText(argc, argv);
    if (!fault.isEmpty())
        throw UsageError{fault};
}

void printError(const QString &command, const QString &message, LineBreaks lineBreaks)
{
    streams::writeMessage(QStringLiteral("kestrel-cli%1: %2")
                              .arg(command.isEmpty() ? QString() : QLatin1Char(' ') + command, message),
                          lineBreaks);
}

} // namespace kestrel::cli
