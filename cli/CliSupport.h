#pragma once

#include "export/CommandLine.h"
#include "export/WriteTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What every kestrel-cli command shares below the command table (Command.h): the exit-code table,
// usage errors, standard output and error messages, the format of an output and name suggestions.
// Standard output and standard error go through one guard (export/CommandLine.h): help, version,
// every message and summary are compared with the saves the command names before their first
// byte, and nothing is written onto a save (exit 3).
namespace kestrel::cli {

// One exit-code table for every command and savegen (export/CommandLine.h; also in --help and the
// README): Success, LoadFailed, Usage, OutputFailed, ClosedPipe.
using namespace kestrel::exitcode;

// A usage error: the message goes to standard error, then where the help is, and the command
// exits 2. `lineBreaks` keeps the message's own newlines (its parts then echoed() by the thrower).
struct UsageError
{
    QString message;
    LineBreaks lineBreaks = LineBreaks::Escape;
};

// The exit codes and where the documentation lives, as --help ends.
QString helpFooter();

// "; did you mean --columns?": the names of `names` close to `typed` (each written after `prefix`),
// for a mistyped command or option; "" when none is close. The closest are closestFieldNames'
// (playertable/Schema.h, the one matcher of every suggestion), offered when at most two edits
// away or when they start with what was typed.
QString didYouMean(const QString &typed, const QStringList &names, const QString &prefix = {});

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
// --format table (any case): the aligned columns for a terminal (TerminalTable.h).
bool isAlignedTable(const QString &formatOption);

// Reports a failed output and returns the exit code: a closed pipe quietly (141), anything else
// with its message (3).
int outputFailed(const QString &command, const ExportError &error);

// Every argument must survive the conversion to text and back: a file name of bytes that are not
// text would otherwise name another file. Throws UsageError naming the argument.
void checkArguments(int argc, char *argv[]);

// "kestrel-cli COMMAND: message" on standard error, the progress line erased first, terminal-safe (terminalSafe: control and
// bidirectional characters escaped, long arguments shortened; `lineBreaks` keeps the message's own
// newlines, whose parts are then echoed() by the caller). Throws streams::StandardErrorIsASave
// when standard error is a save: main() ends with exit 3 without a word.
void printError(const QString &command, const QString &message, LineBreaks lineBreaks = LineBreaks::Escape);

QString version();

} // namespace kestrel::cli
