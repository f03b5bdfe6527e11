// What a failed load means to a person, in English and Chinese, with the technical detail after.
#include "SaveGen.h"
#include "savefile/LoadMessages.h"
#include "savefile/SaveReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;

namespace {

// Walks the bytes as a save buffer and returns the SaveError it throws; if the walk completes, it
// records a test failure and returns an error with offset 0 and empty text, so the caller's checks
// still run.
SaveError failureOf(const QByteArray &bytes)
{
    SaveData data;
    RunLog log;
    // The bytes go straight into the buffer, so no file is read and only the walk can fail.
    data.buffer = bytes;
    try {
        walkBuffer(data, log);
    } catch (const SaveError &e) {
        return e;
    }
    ADD_FAILURE() << "the walk completed";
    return SaveError(0, QString());
}

TEST(LoadMessages, SayWhatTheFailureMeansThenWhere)
{
    // The layout gives the offsets of sections in the generated save, so each cut below ends
    // inside a chosen section.
    sg::SaveLayout layout;
    const QByteArray save = sg::writeSave(sg::demoRecipe(), &layout);
    // The buffer starts uninitialized, so every byte is set from its index, giving the same bytes
    // on every run.
    QByteArray garbage(50000, Qt::Uninitialized);
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);

    struct Case { const char *label; QByteArray bytes; QString english, chinese, section; };
    // An empty file fails in the header, and five bytes fail there too with the length stated;
    // foreign bytes get past the header and fail in the person section; each cut ends a little
    // past a section's start.
    const Case cases[] = {
        {"empty", QByteArray(), u"the file is empty"_s, u"该文件是空的"_s, u"the header"_s},
        {"a few bytes", QByteArray("hello"), u"not a save file of the 2023 edition (the file is only 5 bytes long)"_s,
         u"这不是 2023 版的存档文件（文件只有 5 字节）"_s, u"the header"_s},
        {"foreign", garbage, u"not a save file of the 2023 edition"_s, u"这不是 2023 版的存档文件"_s, u"the person section"_s},
        {"cut among the persons", save.left(layout.personCount + 5000), u"the file is cut short in the person section"_s,
         u"文件在人员部分被截断"_s, u"the person section"_s},
        {"cut among the players", save.left(layout.firstPlayer + 1000), u"the file is cut short in the player section"_s,
         u"文件在球员部分被截断"_s, u"the player section"_s},
        {"cut among the nations", save.left(layout.nationSection + 20), u"the file is cut short in the nation section"_s,
         u"文件在国家部分被截断"_s, u"the nation section"_s},
        {"cut before the manager's names", save.left(layout.anchorNames), u"the manager's names were not found"_s,
         u"找不到经理的名字"_s, u"the part before the manager's names"_s},
        {"cut in the index tables", save.left(layout.tableEnds[1] + 20), u"the file is cut short in the name-index tables"_s,
         u"文件在名字索引表被截断"_s, u"the name-index tables"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const SaveError error = failureOf(c.bytes);
        const LoadFailureText en = describeLoadFailure(error, MessageLanguage::English);
        const LoadFailureText zh = describeLoadFailure(error, MessageLanguage::Chinese);
        // The English summary must begin with the expected words and may go on; the Chinese one
        // need only contain them.
        EXPECT_TRUE(en.summary.startsWith(c.english)) << en.summary.toStdString();
        EXPECT_TRUE(zh.summary.contains(c.chinese)) << zh.summary.toStdString();
        // The detail keeps the reader's words and offset for a bug report.
        const QString offset = u"0x"_s + QString::number(error.offset(), 16).toUpper();
        EXPECT_TRUE(en.detail.startsWith(u"at offset "_s + offset + u" ("_s + c.section + u"): "_s))
            << en.detail.toStdString() << " / " << zh.summary.toStdString();
        EXPECT_TRUE(en.detail.endsWith(error.what_()));
        EXPECT_TRUE(zh.detail.contains(offset));
    }
}

// The temporary directory is new and empty, so the file cannot exist, and readSave must throw
// before any walk.
TEST(LoadMessages, AFileThatCannotBeOpenedSaysSo)
{
    QTemporaryDir dir;
    SaveData data;
    RunLog log;
    try {
        readSave(dir.filePath(u"none.sav"_s), data, log);
        FAIL() << "the load completed";
    } catch (const SaveError &e) {
        EXPECT_EQ(describeLoadFailure(e, MessageLanguage::English).summary, u"the file could not be read"_s);
        EXPECT_EQ(describeLoadFailure(e, MessageLanguage::Chinese).summary, u"无法读取该文件"_s);
        EXPECT_TRUE(describeLoadFailure(e, MessageLanguage::English).detail.contains(u"cannot open"_s));
    }
}

} // namespace
