#pragma once

#include "export/CommandLine.h"
#include "export/WriteTable.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <vector>

// What every kestrel-cli command shares: the exit-code table, the field-name rule, the options
// parser, standard output and error messages. Standard output and standard error go through one
// guard (export/CommandLine.h): help, version, every message and summary are compared with the
// saves the command names before their first byte, and nothing is written onto a save (exit 3).
namespace kestrel::cli {

// One exit-code table for every command and savegen (export/CommandLine.h; also in --help and the
// README): Success, LoadFailed, Usage, OutputFailed, ClosedPipe.
using namespace kestrel::exitcode;

// A usage error: the message goes to standard error and the command exits 2.
struct UsageError
{
    QString message;
};

// The exit codes and where the documentation lives, as --help ends.
QString helpFooter();

// Field names are matched without regard to case and written in their canonical spelling.
// Returns the field's position; throws UsageError naming the closest fields when none matches.
int resolveField(const QString &name, const QString &what);
// The field names closest to `name` (edit distance, case-blind), best first.
QStringList closestFields(const QString &name, int count = 3);
// "; did you mean ...? (kestrel-cli fields lists all 70)"
QString suggestionFor(const QString &name);

// A parser for `kestrel-cli COMMAND`: -h/--help and -v/--version already added. parse() throws
// UsageError on an unknown option, a missing value or a surplus argument.
class CommandParser
{
public:
    // `savePositionals`: how many of the first positional arguments name saves (SAVE; EARLIER and
    // LATER), which standard output and standard error must not be once the arguments are parsed.
    CommandParser(const QString &command, const QString &description, int savePositionals = 0);
    QCommandLineParser &parser() { return m_parser; }
    void addOption(const QCommandLineOption &option) { m_parser.addOption(option); }
    void addPositional(const QString &name, const QString &description, const QString &syntax = {});
    // Parses `args` (the arguments after the command's name) and names the saves to the standard
    // streams' guard. Returns false when --help or --version was given and printed (the command
    // then exits 0); throws ExportError when they could not be written (standard output a save).
    bool parse(const QStringList &args, int maxPositionals);
    QString helpText() const;

private:
    QString m_command;
    int m_savePositionals = 0;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};

// Writes all bytes to standard output (file descriptor 1) through the standard streams' guard and
// checks every write: throws ExportError with the system's reason ("standard output: No space left
// on device"; a closed pipe is ExportErrorKind::ClosedPipe; a save is ExportErrorKind::Refused).
void writeStdout(const QByteArray &bytes);
// Bytes to an output ("-" is standard output) through export's writeFile, refusing every file of
// `saves`. The first form refuses the process's registered saves (ProtectedSaves::current()).
void writeTarget(const QString &target, const QByteArray &bytes);
void writeTarget(const QString &target, const QByteArray &bytes, const ProtectedFiles &saves);

// The format of an output: --format when given (`formatOption` not empty), else the output's
// extension (.csv, .json, .xlsx, .xls), else csv. Throws UsageError on an unknown --format.
TableFormat outputFormat(const QString &formatOption, const QString &output);

// Reports a failed output and returns the exit code: a closed pipe quietly (141), anything else
// with its message (3).
int outputFailed(const QString &command, const ExportError &error);

// Every argument must survive the conversion to text and back: a file name of bytes that are not
// text would otherwise name another file. Throws UsageError naming the argument.
void checkArguments(int argc, char *argv[]);

// "kestrel-cli COMMAND: message" on standard error, terminal-safe (terminalSafe: control and
// bidirectional characters escaped, long arguments shortened; `lineBreaks` keeps the message's own
// newlines, whose parts are then echoed() by the caller). Throws streams::StandardErrorIsASave
// when standard error is a save: main() ends with exit 3 without a word.
void printError(const QString &command, const QString &message, LineBreaks lineBreaks = LineBreaks::Escape);

QString version();

} // namespace kestrel::cli
