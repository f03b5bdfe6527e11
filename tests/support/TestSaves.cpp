/*
 * Builds save recipes and save bytes for GoogleTest suites through savegen. Failures are reported
 * with ADD_FAILURE and EXPECT_TRUE, which do not abort, so each helper still returns a value: an
 * empty array or the intended path.
 */
#include "TestSaves.h"

#include "Progress.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveReader.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kestrel::support {

savegen::SaveRecipe smallWorld(const QList<QByteArray> &names, const QList<QByteArray> &clubs, const QByteArray &nation)
{
    savegen::SaveRecipe recipe;
    recipe.names = names;
    for (const QByteArray &name : clubs) {
        savegen::Club club;
        club.name = name;
        recipe.clubs.push_back(club);
    }
    recipe.competitions.push_back(savegen::Competition{});
    savegen::Nation one;
    one.name = nation;
    recipe.nations.push_back(one);
    recipe.beforeAnchor = QByteArray(640, char(0xC5));
    return recipe;
}

savegen::SaveRecipe fourteenPlayers(quint16 youngDay, quint16 oldDay)
{
    savegen::SaveRecipe r = smallWorld({}, {"Club One", "Club Two"}, "中国");
    savegen::Nation japan;
    japan.name = "日本";
    r.nations.push_back(japan);
    r.dateDays = 180;
    r.dateYears = 1;
    for (int i = 0; i < 14; ++i) {
        // Each player adds two names, so player i's names sit at 2i and 2i+1; for i = 3, "First3"
        // is at 6 and "Last3" at 7.
        r.names << QByteArray("First") + QByteArray::number(i) << QByteArray("Last") + QByteArray::number(i);
        r.firstNameIndex.push_back(2 * i);
        r.secondNameIndex.push_back(2 * i + 1);
        savegen::Player player;
        // For i = 0 this gives CA 150 and PA 190; for i = 13, CA 111 and PA 164.
        player.ca(quint16(150 - 3 * i)).pa(quint16(190 - 2 * i)).feet(10, 12);
        for (int p = 0; p < 15; ++p)
            player.position(p, 8);
        // For i = 14 the 18 goes to position 14.
        player.position(i % 15, 18);
        for (int a = 0; a < 34; ++a)
            player.attribute(a, quint8(20 + (i * 7 + a * 3) % 60));
        r.players.push_back(player);
        // Indices 0..8 get club 0, 9..12 club 1 and 13 club -1; even i (odd UIDs) get nation 0.
        r.persons.push_back(savegen::Person{}.uid(i + 1).firstNameId(i).secondNameId(i)
                                .birth(quint16(i < 4 ? 2005 : 2000), i < 4 ? youngDay : oldDay)
                                .nationId(quint16(i % 2)).clubId(i < 9 ? 0 : i < 13 ? 1 : -1).playerIndex(i));
    }
    return r;
}

QByteArray demoSave(savegen::SaveLayout *layout)
{
    return savegen::writeSave(savegen::demoRecipe(), layout);
}

QByteArray laterSeason(const QByteArray &earlier, int seasons)
{
    SaveData data;
    RunLog log;
    data.buffer = earlier;
    // walkBuffer parses the earlier bytes into data so recipeFromSave can rebuild the recipe; the
    // log is not used.
    walkBuffer(data, log);
    return savegen::writeSave(savegen::progressRecipe(savegen::recipeFromSave(data), seasons));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

SaveFolder::SaveFolder()
{
    EXPECT_TRUE(m_dir.isValid()) << "no temporary folder: " << m_dir.errorString().toStdString();
}

QString SaveFolder::write(const QString &name, const QByteArray &bytes) const
{
    const QString path = m_dir.filePath(name);
    QString error;
    // The path is returned even when the write fails.
    EXPECT_TRUE(savegen::writeFile(path, bytes, &error)) << path.toStdString() << ": " << error.toStdString();
    return path;
}

} // namespace kestrel::support
