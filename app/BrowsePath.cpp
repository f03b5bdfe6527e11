#include "BrowsePath.h"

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
    if (last > 0 && path.at(last - 1) != u'/')
        return path.left(last);
    return path.left(last + 1);
}

QString joinPath(const QString &directory, const QString &name)
{
    return directory + u'/' + name;
}

} // namespace kestrel
