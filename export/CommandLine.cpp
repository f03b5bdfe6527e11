/*
 * Checks that the command-line arguments are text, builds sets of save files keyed by device and
 * inode, and makes message text safe for a terminal. A single State, reset by setArguments, holds
 * the long arguments to shorten and the files to protect. guard fills closed standard descriptors
 * and then records the arguments. nameSaves later replaces the argument-based guess with the saves
 * the command names. Before writing, writeStandardOutput and writeMessage ask saveOn whether their
 * descriptor is open on one of those files, and refuse if it is.
 */
#include "CommandLine.h"

#include "Exporters.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrel {

namespace {

// The bytes of a name as text, each byte that is not part of valid UTF-8 written as \xHH.
QString bytesShown(const QByteArray &bytes)
{
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        // The lead byte gives the sequence length: 1 for ASCII, then 2, 3 or 4 for the valid lead
        // ranges. A continuation byte, 0xC0, 0xC1 or 0xF5 and above gives 0, so it is escaped on
        // its own.
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                     : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArray sequence = bytes.mid(i, length);
            const QString decoded = QString::fromUtf8(sequence);
            // An invalid sequence (bad continuation, overlong form, surrogate) decodes to
            // replacement characters that do not encode back to the same bytes. For example, E2 28
            // A1 fails this check, so \xe2 is written and the scan resumes at 0x28, '('.
            if (decoded.toUtf8() == sequence) {
                shown += decoded;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(uint(lead), 2, 16, QLatin1Char('0'));
        ++i;
    }
    return shown;
}

} // namespace

QString argumentNotText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        // A name that does not survive decoding and re-encoding would open a different file, so it
        // is rejected here.
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes)
            return QStringLiteral("argument %1 (\"%2\") is not valid text in the system's encoding (UTF-8); a file "
                                  "name must be given in it, or renamed so")
                .arg(i)
                .arg(echoed(bytesShown(bytes)));
    }
    return {};
}

ProtectedFiles saveBeforeLoad(const QString &save)
{
    ProtectedFiles files;
    if (save == u"-") {
        struct stat st;
        // Only a regular file on standard input has an identity worth protecting; a pipe or
        // terminal adds nothing. The empty path marks standard input.
        if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
            files.add(QString(), FileIdentity{quint64(st.st_dev), quint64(st.st_ino), true});
    } else {
        files.add(save);
    }
    return files;
}

ProtectedFiles loadedSave(const QString &save, const FileIdentity &source)
{
    ProtectedFiles files;
    files.add(save == u"-" ? QString() : save, source);
    return files;
}

namespace {

bool isBidiControl(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C;
}

} // namespace

QString terminalSafe(QStringView text, LineBreaks lineBreaks)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool kept = lineBreaks == LineBreaks::Keep && (c == u'\n' || c == u'\t');
        if ((c < 0x20 && !kept) || c == 0x7F)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if ((c >= 0x80 && c <= 0x9F) || isBidiControl(c))
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

QString echoed(QStringView value)
{
    if (value.size() <= kEchoLimit)
        return terminalSafe(value);
    // With kEchoLimit 200, head and tail are 100 each, so a 500-unit value gives 100, then "…(300
    // characters left out)…", then 100. A surrogate pair split at either cut is moved into the
    // omitted count.
    qsizetype head = kEchoLimit / 2, tail = kEchoLimit / 2;
    if (value[head - 1].isHighSurrogate())
        --head;   // a character of two code units stays whole
    if (value[value.size() - tail].isLowSurrogate())
        --tail;
    return terminalSafe(value.first(head))
        + QStringLiteral("…(%1 characters left out)…").arg(value.size() - head - tail)
        + terminalSafe(value.last(tail));
}

namespace streams {

namespace {

// One instance for the process, reached through state() and cleared by each setArguments call.
struct State
{
    std::vector<QString> longArguments;   // longer than kEchoLimit, longest first
    ProtectedFiles anyNamed;              // every argument that is not an option and names a file
    std::optional<ProtectedFiles> named;  // the saves the command names
};

State &state()
{
    static State s;
    return s;
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may store fewer bytes than asked, so the loop continues from where it stopped.
        // EINTR is retried and EPIPE is reported as ClosedPipe.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ExportError(errno == EPIPE ? ExportErrorKind::ClosedPipe : ExportErrorKind::Write,
                              QStringLiteral("standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        p += n;
        left -= n;
    }
}

} // namespace

void guard(int argc, char *argv[])
{
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means the descriptor is closed. open returns the lowest free descriptor, and
        // 0..2 are filled in order, so the placeholder lands on fd; one opened anywhere else is
        // closed again.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int placeholder = ::open("/dev/null", O_RDONLY);
        if (placeholder != fd && placeholder >= 0)
            ::close(placeholder);
    }
    setArguments(argc, argv);
}

void setArguments(int argc, char *argv[])
{
    State &s = state();
    s = State{};
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        const QString text = QFile::decodeName(bytes);
        if (text.size() > kEchoLimit) {
            s.longArguments.push_back(text);
            // --option=VALUE: a message repeats the value.
            const qsizetype equals = text.indexOf(u'=');
            // Messages may quote just the VALUE of --option=VALUE, so that part is recorded as
            // well when it alone is over the limit.
            if (text.startsWith(u'-') && equals > 0 && text.size() - equals - 1 > kEchoLimit)
                s.longArguments.push_back(text.mid(equals + 1));
        }
        // Only the first "--" ends the options; a later "--" is treated as a name.
        if (!optionsEnded && bytes == "--") {
            optionsEnded = true;
            continue;
        }
        if (bytes == "-") {
            s.anyNamed.add(saveBeforeLoad(QStringLiteral("-")));
            continue;
        }
        if (!optionsEnded && bytes.startsWith('-'))
            continue;
        struct stat st;
        // stat follows symbolic links, so the target's identity is recorded; a name that does not
        // exist adds nothing.
        if (::stat(bytes.constData(), &st) == 0)
            s.anyNamed.add(text, FileIdentity{quint64(st.st_dev), quint64(st.st_ino), true});
    }
    // Longest first, so writeMessage shortens an argument before any shorter argument that it
    // contains.
    std::sort(s.longArguments.begin(), s.longArguments.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

void nameSaves(const QStringList &saves)
{
    ProtectedFiles files;
    for (const QString &save : saves)
        files.add(saveBeforeLoad(save));
    state().named = std::move(files);
}

std::optional<QString> saveOn(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    const State &s = state();
    // Once nameSaves has run, only the named saves count, not every file argument.
    const ProtectedFiles &saves = s.named ? *s.named : s.anyNamed;
    const ProtectedFiles::Entry *hit = saves.match(quint64(st.st_dev), quint64(st.st_ino));
    if (!hit)
        return std::nullopt;
    return hit->path.isEmpty() || hit->path == u"-" ? QStringLiteral("(standard input)") : hit->path;
}

void writeStandardOutput(const QByteArray &bytes)
{
    // The check comes before the first byte, so nothing is written onto a save.
    if (const std::optional<QString> save = saveOn(STDOUT_FILENO))
        throw ExportError(ExportErrorKind::Refused,
                          QStringLiteral("refusing to write standard output: it is the save file %1, which the command "
                                         "reads; nothing is written onto a save")
                              .arg(*save));
    writeAll(STDOUT_FILENO, bytes);
}

void writeMessage(const QString &line, LineBreaks lineBreaks)
{
    if (saveOn(STDERR_FILENO))
        throw StandardErrorIsASave{};
    QString text = line;
    for (const QString &argument : state().longArguments)
        if (text.contains(argument))
            text.replace(argument, echoed(argument));
    const QByteArray bytes = terminalSafe(text, lineBreaks).toUtf8() + '\n';
    // Flushes stdio's buffered standard error so its text comes before these raw writes.
    std::fflush(stderr);
    try {
        writeAll(STDERR_FILENO, bytes);
    } catch (const ExportError &) {
        // Standard error itself failed: there is nowhere left to say so.
    }
}

} // namespace streams

} // namespace kestrel
