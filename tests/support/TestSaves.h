#pragma once
// Saves for a test, written into a temporary folder that goes with it.

#include "SaveGen.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestrel::support {

// The world of a save of a few players, for a test to add its players and persons to: `names` as
// the name table, a club of each of `clubs`, one competition, the nation `nation`, and the bytes
// before the manager's names that a save this small needs.
savegen::SaveRecipe smallWorld(const QList<QByteArray> &names, const QList<QByteArray> &clubs,
                               const QByteArray &nation = "中国");

// Fourteen players: UIDs 1..14, CA 150 - 3i, PA 190 - 2i (so PA order is UID order), clubs
// "Club One" (UIDs 1..9) and "Club Two" (10..13), UID 14 without a club, nations 中国 (odd UIDs)
// and 日本 (even), each rated 18 in position i % 15 and 8 elsewhere; UIDs 1..4 born in 2005 on day
// `youngDay` of the year (counted from 0), the rest in 2000 on day `oldDay`.
savegen::SaveRecipe fourteenPlayers(quint16 youngDay = 0, quint16 oldDay = 0);

// The bytes of the demo save (`savegen demo`); `layout`, when given, says where its parts are.
QByteArray demoSave(savegen::SaveLayout *layout = nullptr);
// The career of `earlier` `seasons` seasons on (`savegen progress`).
QByteArray laterSeason(const QByteArray &earlier, int seasons = 1);

// A file's bytes; a file that cannot be read is a failure of the test (and gives nothing).
QByteArray readFile(const QString &path);

// A temporary folder for a test's saves and outputs, removed with it.
class SaveFolder
{
public:
    SaveFolder();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Writes `bytes` as NAME in the folder and returns its path; a failed write fails the test.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

// A suite over the demo save and the season after it, written once for all its tests: demo.sav
// and later.sav in `dir`.
class DemoPairSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new SaveFolder;
        const QByteArray bytes = demoSave();
        demo = dir->write(QStringLiteral("demo.sav"), bytes);
        later = dir->write(QStringLiteral("later.sav"), laterSeason(bytes));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static inline SaveFolder *dir = nullptr;
    static inline QString demo, later;
};

} // namespace kestrel::support
