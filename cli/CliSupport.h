#pragma once

#include "export/WriteTable.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <vector>

// What every kestrel-cli command shares: the exit-code table, the field-name rule, the options
// parser, standard output and error messages.
namespace kestrel::cli {

// One exit-code table for every command (also in --help and the README).
enum Exit : int {
    Success = 0,
    LoadFailed = 1,     // the file could not be read or is not a complete save
    Usage = 2,          // bad option or value, unknown field, bad filter
    OutputFailed = 3,   // the output could not be written
    ClosedPipe = 141,   // the reader of standard output went away (as a shell reports SIGPIPE)
};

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
    CommandParser(const QString &command, const QString &description);
    QCommandLineParser &parser() { return m_parser; }
    void addOption(const QCommandLineOption &option) { m_parser.addOption(option); }
    void addPositional(const QString &name, const QString &description, const QString &syntax = {});
    // Parses `args` (the arguments after the command's name). Returns false when --help or
    // --version was given and printed (the command then exits 0).
    bool parse(const QStringList &args, int maxPositionals);
    QString helpText() const;

private:
    QString m_command;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};

// Run first in main(): a closed standard stream gets a placeholder (read-only for output), so a
// file opened later never becomes standard output and a write to it fails with EBADF.
void guardStandardStreams();

// Writes all bytes to standard output (file descriptor 1) and checks every write: throws
// ExportError with the system's reason ("standard output: No space left on device"; a closed
// pipe is ExportErrorKind::ClosedPipe).
void writeStdout(const QByteArray &bytes);
// Bytes to an output ("-" is standard output) through export's writeFile, refusing every file of
// `saves`. The first form refuses the process's registered saves (ProtectedSaves::current()).
void writeTarget(const QString &target, const QByteArray &bytes);
void writeTarget(const QString &target, const QByteArray &bytes, const ProtectedFiles &saves);

// A save given as SAVE, before its load: its path, or standard input's file for "-".
ProtectedFiles saveBeforeLoad(const QString &save);
// A save after its load: its path and the file the load read.
ProtectedFiles loadedSave(const QString &save, const FileIdentity &source);

// The format of an output: --format when given (`formatOption` not empty), else the output's
// extension (.csv, .json, .xlsx, .xls), else csv. Throws UsageError on an unknown --format.
TableFormat outputFormat(const QString &formatOption, const QString &output);

// Reports a failed output and returns the exit code: a closed pipe quietly (141), anything else
// with its message (3).
int outputFailed(const QString &command, const ExportError &error);

// Every argument must survive the conversion to text and back: a file name of bytes that are not
// text would otherwise name another file. Throws UsageError naming the argument.
void checkArguments(int argc, char *argv[]);

// "kestrel-cli COMMAND: message" on standard error.
void printError(const QString &command, const QString &message);

QString version();

} // namespace kestrel::cli
