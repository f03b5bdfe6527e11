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

QByteArray demoSave(savegen::SaveLayout *layout)
{
    return savegen::writeSave(savegen::demoRecipe(), layout);
}

QByteArray laterSeason(const QByteArray &earlier, int seasons)
{
    SaveData data;
    RunLog log;
    data.buffer = earlier;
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
    EXPECT_TRUE(savegen::writeFile(path, bytes, &error)) << path.toStdString() << ": " << error.toStdString();
    return path;
}

} // namespace kestrel::support
