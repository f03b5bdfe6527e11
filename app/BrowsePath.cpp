/*
 * Splits and joins slash-separated paths by plain text search, with no normalising, and uses stat
 * to sort an entry into loadable or not. Only regular files and folders count as loadable, and
 * each other kind gets its own Chinese reason.
 */
#include "BrowsePath.h"

#include <QFile>
#include <sys/stat.h>

namespace kestrel {

QString namePart(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString parentPath(const QString &path)
{
    const qsizetype last = path.lastIndexOf(u'/');
    if (last < 0)
        return QString();
    // For "/a/b", last is 2 and gives "/a". For "/a", last is 0 and gives "/". For "//a", last is
    // 1 after a slash and gives "//".
    if (last > 0 && path.at(last - 1) != u'/')
        return path.left(last);
    return path.left(last + 1);
}

QString joinPath(const QString &directory, const QString &name)
{
    return directory + u'/' + name;
}

QString unloadableReason(const QString &path)
{
    struct stat info;
    // stat follows links, so a link to nothing fails here and gets the missing-file reason.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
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

} // namespace kestrel
