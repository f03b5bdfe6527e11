/*
 * Splits, joins and lists file-system paths held both as QString and as raw bytes, and turns raw
 * names into text that can be shown. The templates nameOf, parentOf and joined work on either
 * type, and the public overloads only forward to them. shownName decodes bytes with utf8At and
 * escapes each byte that starts no valid sequence; fileSystemPath uses it to tell whether shown
 * text still matches the bytes it came from. listDirectory and unloadableReason hand the byte form
 * to opendir, readdir and stat, so names that are not valid UTF-8 reach the file system unchanged.
 */
#include "BrowsePath.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>

namespace kestrel {

namespace {

template <typename Path>
Path nameOf(const Path &path)
{
    // lastIndexOf gives -1 when there is no separator, so +1 starts at 0 and returns the whole
    // path; "/a/b" has its last separator at 2 and gives "b", and "/a/" gives "".
    return path.mid(path.lastIndexOf(typename Path::value_type(u'/')) + 1);
}

template <typename Path>
Path parentOf(const Path &path)
{
    const typename Path::value_type separator(u'/');
    const qsizetype last = path.lastIndexOf(separator);
    if (last < 0)
        return Path();
    // "/a/b" has last 2 and 'a' before it, so it gives "/a"; "/a" has last 0 and gives "/"; "//x"
    // has last 1 after another '/', so it keeps it and gives "//".
    if (last > 0 && path.at(last - 1) != separator)
        return path.left(last);
    return path.left(last + 1);
}

template <typename Path>
Path joined(const Path &directory, const Path &name)
{
    // No check for a trailing separator: "/" and "x" give "//x".
    return directory + typename Path::value_type(u'/') + name;
}

// The code point of the valid UTF-8 sequence at `at`, and its length; length 0 when the byte
// there does not start one (a stray continuation byte, a cut, overlong or surrogate sequence).
struct Sequence
{
    char32_t codePoint = 0;
    int length = 0;
};

// The caller must pass `at` below bytes.size(), since the lead byte is read before any bounds
// check.
Sequence utf8At(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return uchar(bytes.at(i)); };
    const uchar lead = byte(at);
    int length = 0;
    char32_t codePoint = 0, least = 0;
    if (lead < 0x80)
        return {lead, 1};
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up only
    // code points beyond U+10FFFF, so both fall to the rejecting branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        // `least` is the smallest code point that needs this many bytes; a smaller result means an
        // overlong encoding, rejected below.
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        least = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the bytes is invalid.
    if (at + length > bytes.size())
        return {};
    for (int k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds 6 bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        codePoint = (codePoint << 6) | (byte(at + k) & 0x3F);
    }
    // Rejects overlong forms, values past Unicode and UTF-16 surrogate halves, none of which is
    // valid UTF-8.
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {};
    return {codePoint, length};
}

} // namespace

QString namePart(const QString &path) { return nameOf(path); }
QByteArray namePart(const QByteArray &path) { return nameOf(path); }
QString parentPath(const QString &path) { return parentOf(path); }
QByteArray parentPath(const QByteArray &path) { return parentOf(path); }
QString joinPath(const QString &directory, const QString &name) { return joined(directory, name); }
QByteArray joinPath(const QByteArray &directory, const QByteArray &name) { return joined(directory, name); }

QString shownName(const QByteArray &bytes)
{
    QString text;
    // A hint only: valid UTF-8 never yields more UTF-16 units than bytes, but each escaped byte
    // takes four characters.
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const Sequence s = utf8At(bytes, at);
        if (s.length == 0) {
            // Only the one bad byte is escaped; decoding resumes at the next, so 0xFE followed by
            // "a" shows as "\xfea".
            text += QStringLiteral("\\x%1").arg(uchar(bytes.at(at)), 2, 16, QChar(u'0'));
            ++at;
            continue;
        }
        // Code points above U+FFFF need a surrogate pair in a QString.
        if (QChar::requiresSurrogates(s.codePoint)) {
            text += QChar(QChar::highSurrogate(s.codePoint));
            text += QChar(QChar::lowSurrogate(s.codePoint));
        } else {
            text += QChar(char16_t(s.codePoint));
        }
        at += s.length;
    }
    return text;
}

QByteArray fileSystemPath(const QString &shown, const QByteArray &taken)
{
    // Matching text means it came from these bytes, so they are reused and a name that is not
    // UTF-8 survives the round trip.
    return shownName(taken) == shown ? taken : QFile::encodeName(shown);
}

std::vector<DirectoryEntry> listDirectory(const QByteArray &directory)
{
    const QString shown = shownName(directory);
    // An empty path never reaches opendir; it is reported as not found.
    DIR *dir = directory.isEmpty() ? nullptr : ::opendir(directory.constData());
    if (!dir) {
        const int error = directory.isEmpty() ? ENOENT : errno;
        if (error == ENOENT || error == ENOTDIR)
            throw std::runtime_error(
                QStringLiteral("找不到文件夹 %1：它不存在，或路径无效。").arg(shown).toStdString());
        throw std::runtime_error(QStringLiteral("无法打开文件夹 %1：%2")
                                     .arg(shown, QString::fromLocal8Bit(std::strerror(error)))
                                     .toStdString());
    }
    // Closes the stream on every way out, including the throw after a failed readdir.
    struct CloseDir
    {
        DIR *dir;
        ~CloseDir() { ::closedir(dir); }
    } closeDir{dir};
    std::vector<DirectoryEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on error; only a reset errno tells the two
        // apart.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                throw std::runtime_error(QStringLiteral("无法读完文件夹 %1：%2")
                                             .arg(shown, QString::fromLocal8Bit(std::strerror(errno)))
                                             .toStdString());
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat info;   // followed through links: a link to a folder is a folder
        // A failed stat, such as for a dangling link, counts as not a folder.
        const bool folder = ::stat(joinPath(directory, name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        entries.push_back({name, folder});
    }
    return entries;
}

QString unloadableReason(const QByteArray &path)
{
    struct stat info;
    // Any stat failure gets the broken-link message, whether or not the path is a link.
    if (::stat(path.constData(), &info) != 0)
        return QStringLiteral("无法加载：这个链接指向的文件不存在。");
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
        return QString();
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("无法加载：这是命名管道（FIFO），不是普通文件。");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("无法加载：这是套接字，不是普通文件。");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("无法加载：这是设备文件，不是普通文件。");
    return QStringLiteral("无法加载：这不是普通文件。");
}

QString unloadableReason(const QString &path)
{
    return unloadableReason(QFile::encodeName(path));
}

} // namespace kestrel
