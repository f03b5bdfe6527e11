// The recent saves: the list's order and cap, and its file.
#include "RecentSaves.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace kestrel::keep {

QStringList withRecentSave(QStringList list, const QString &path)
{
    // A relative path is resolved against the current directory. cleanPath folds "..", so
    // "saves/../a.fm" and "a.fm" become one entry.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // removeAll drops the earlier place of this path. For example, [a, b, c] with b becomes [b, a,
    // c].
    list.removeAll(absolute);
    list.prepend(absolute);
    // With ten entries and a new path, the list is eleven long here, and the oldest entry is
    // dropped.
    while (list.size() > kRecentSaves)
        list.removeLast();
    return list;
}

QJsonObject recentSavesToJson(const QStringList &list)
{
    return QJsonObject{{QStringLiteral("saves"), QJsonArray::fromStringList(list)}};
}

QString checkRecentSaves(const QJsonObject &object)
{
    const QJsonValue saves = object.value(QStringLiteral("saves"));
    // Empty strings are rejected too, so every entry read back is a non-empty path.
    if (!saves.isArray())
        return QStringLiteral("\"saves\" is not an array");
    for (const QJsonValue &save : saves.toArray())
        if (!save.isString() || save.toString().isEmpty())
            return QStringLiteral("\"saves\" holds a value that is not a path");
    return {};
}

QStringList recentSavesFromJson(const QJsonObject &object)
{
    QStringList list;
    for (const QJsonValue &save : object.value(QStringLiteral("saves")).toArray())
        if (!list.contains(save.toString()) && list.size() < kRecentSaves)
            list << save.toString();
    return list;
}

QStringList readRecentSaves(KeptRead *read)
{
    KeptRead found = KeptFile(kRecentSavesFile).read(checkRecentSaves);
    QStringList list = found.object ? recentSavesFromJson(*found.object) : QStringList{};
    if (read)
        *read = std::move(found);
    return list;
}

QStringList recordRecentSave(const QString &path, KeptRead *read)
{
    // When the file is damaged it has been set aside, and the list starts again from empty with
    // just `path`.
    const QStringList list = withRecentSave(readRecentSaves(read), path);
    KeptFile(kRecentSavesFile).write(recentSavesToJson(list));
    return list;
}

void clearRecentSaves()
{
    // The file is written with an empty array instead of being removed.
    KeptFile(kRecentSavesFile).write(recentSavesToJson({}));
}

} // namespace kestrel::keep
