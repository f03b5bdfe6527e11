#pragma once

#include "ProtectedFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// What kestrel-cli and savegen share on the command line: one exit-code table, the rule for the
// arguments' names, the guard that keeps standard output and standard error off the saves a
// command reads, and the text of messages for a person at a terminal.
namespace kestrel {

namespace exitcode {
// One exit-code table for both programs (also in every --help and in the README).
enum Code : int {
    Success = 0,
    LoadFailed = 1,     // the file could not be read or is not a complete save
    Usage = 2,          // bad option or value, unknown field, bad filter
    OutputFailed = 3,   // the output could not be written (or is a save the command reads)
    ClosedPipe = 141,   // the reader of standard output went away (as a shell reports SIGPIPE)
};
} // namespace exitcode

// Every argument must survive the conversion to text and back: a file name of bytes that are not
// text would otherwise name another file. The message for the first that does not, else empty.
QString argumentNotText(int argc, char *argv[]);

// A save named on the command line, before its load: its path, or standard input's file for "-".
ProtectedFiles saveBeforeLoad(const QString &save);
// A save after its load: its path and the file the load read.
ProtectedFiles loadedSave(const QString &save, const FileIdentity &source);

// --- messages for a person at a terminal

enum class LineBreaks { Escape, Keep };

// `text` as a terminal shows it safely: the C0 controls (newline and tab too, unless `lineBreaks`
// keeps them as the message's own layout), DEL, the C1 controls and the bidirectional controls
// (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069, U+061C) are written as escapes: \x1b, \u202e.
// Every message path goes through here; data outputs (CSV, JSON, xlsx, xls) keep their bytes.
QString terminalSafe(QStringView text, LineBreaks lineBreaks = LineBreaks::Escape);

// A value a message quotes (an argument, a name from a save): terminalSafe, and when longer than
// kEchoLimit characters its first and last kEchoLimit / 2 with "…(N characters left out)…" between.
inline constexpr qsizetype kEchoLimit = 200;
QString echoed(QStringView value);

// --- the standard streams

// Standard output and standard error are never written onto a save the command reads. Before the
// first byte of either (help, version, a usage error, any message or summary), what it is open on
// is compared (device and inode) with the saves: those the command names once its arguments are
// parsed (nameSaves), until then every argument that is not an option and names an existing file.
namespace streams {

// Run first in main(): a closed standard stream gets a placeholder (read-only, so that a write to
// it fails with EBADF and no file opened later becomes standard output), then setArguments.
void guard(int argc, char *argv[]);
// The process's arguments (argv[1..]), kept as bytes: until nameSaves, each that does not start
// with '-' (and "-", standard input, and everything after "--") counts as a save when it names a
// file. Long arguments are also shortened wherever a message repeats them whole (echoed).
void setArguments(int argc, char *argv[]);
// The saves the command names (its SAVE, EARLIER, LATER; "-" is standard input's file).
void nameSaves(const QStringList &saves);
// The save `fd` (standard output or standard error) is open on, or nothing.
std::optional<QString> saveOn(int fd);

// Thrown by writeMessage when standard error is a save: nothing is written, the program ends
// with exit 3 without a word.
struct StandardErrorIsASave
{
};

// All of `bytes` to standard output, every write checked. Throws ExportError: Refused when
// standard output is a save, ClosedPipe when its reader went away, else Write with the reason.
void writeStandardOutput(const QByteArray &bytes);
// One message line (a newline is added) on standard error, made terminal-safe (`lineBreaks` as
// in terminalSafe) with every long argument it repeats whole shortened. Throws
// StandardErrorIsASave when standard error is a save.
void writeMessage(const QString &line, LineBreaks lineBreaks = LineBreaks::Escape);

} // namespace streams

} // namespace kestrel
