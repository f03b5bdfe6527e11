#pragma once

#include "KeptFile.h"

#include <QString>
#include <QStringList>

// The saves loaded last, most recent first, kept in recent-saves.json (docs/kept-files.md) as a
// desktop program keeps its recent files: a path loaded again moves to the top, at most ten.
namespace kestrel::keep {

inline constexpr int kRecentSaves = 10;
inline const QString kRecentSavesFile = QStringLiteral("recent-saves.json");

// `list` with `path` (made absolute and clean) first and no second time, cut to kRecentSaves.
QStringList withRecentSave(QStringList list, const QString &path);

QJsonObject recentSavesToJson(const QStringList &list);
QStringList recentSavesFromJson(const QJsonObject &object);   // of a sound object
QString checkRecentSaves(const QJsonObject &object);

// The kept list; a damaged file is set aside and reported in `read` (when given).
QStringList readRecentSaves(KeptRead *read = nullptr);
// Reads the list, puts `path` first and writes it back; the list written. Throws ExportError.
QStringList recordRecentSave(const QString &path, KeptRead *read = nullptr);
// Writes an empty list. Throws ExportError.
void clearRecentSaves();

} // namespace kestrel::keep
