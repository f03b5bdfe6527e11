/*
 * Shared helpers for the kestrel-cli commands: the version and help footer text, "did you mean"
 * suggestions, output writing, choosing an output format, and reporting errors and failed outputs.
 * Suggestions reuse the schema's field-name matcher by wrapping each candidate name as a text
 * field. Every error message goes through printError, which clears the terminal progress line
 * before writing to standard error.
 */
#include "CliSupport.h"

#include "TerminalProgress.h"

#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "playertable/Schema.h"

#ifndef KESTREL_VERSION
// Build-time defaults, so the version and the help footer still print when the build defines
// neither macro.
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

QString didYouMean(const QString &typed, const QStringList &names, const QString &prefix)
{
    // closestFieldNames takes field definitions, so each plain name is wrapped as a text field to
    // reuse the one matcher.
    std::vector<FieldDef> candidates;
    for (const QString &name : names)
        candidates.push_back({name, FieldType::Text, 0, false});
    // What was typed, compared by its start as every suggestion compares it.
    const QString wanted = typed.trimmed().left(kSuggestionLength).toLower();
    QStringList close;
    for (const QString &name : closestFieldNames(typed, candidates)) {
        // Requiring two characters keeps a single typed letter from counting as the start of every
        // name that begins with it.
        const bool startsIt = wanted.size() >= 2 && name.startsWith(wanted, Qt::CaseInsensitive);
        // A close name is offered either way: "colmns" is one edit from "columns", and "col"
        // starts it.
        if (startsIt || editDistance(wanted, name.toLower(), 2) <= 2)
            close << prefix + name;
    }
    // Empty when nothing is close, so a caller can append the result to its message unchanged.
    return close.isEmpty() ? QString() : QStringLiteral("; did you mean %1?").arg(close.join(QStringLiteral(", ")));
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
    // An explicit --format wins over the output's extension, even when the two disagree.
    if (!formatOption.isEmpty()) {
        if (const auto f = tableFormatNamed(formatOption))
            return *f;
        throw UsageError{QStringLiteral("--format: unknown format %1 (csv, json, xlsx, xls or table)")
                             .arg(echoed(formatOption))};
    }
    // An output with no recognised extension, such as "-", falls back to csv.
    return tableFormatOfPath(output).value_or(TableFormat::Csv);
}

bool isAlignedTable(const QString &formatOption)
{
    // Trimmed and case-insensitive, so " TABLE" also selects the aligned table.
    return formatOption.trimmed().compare(u"table", Qt::CaseInsensitive) == 0;
}

int outputFailed(const QString &command, const ExportError &error)
{
    // A closed pipe gets exit code 141 and no message.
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
    // The progress line is erased first so the message does not get mixed into it.
    TerminalProgress::eraseCurrent();
    // With an empty command the prefix is just "kestrel-cli: ".
    streams::writeMessage(QStringLiteral("kestrel-cli%1: %2")
                              .arg(command.isEmpty() ? QString() : QLatin1Char(' ') + command, message),
                          lineBreaks);
}

} // namespace kestrel::cli
