#pragma once
// What the tests of the door share: a file read back, the kind and text of the error a write
// ends with, a folder's entries, a file's identity, and a folder holding a protected save that
// every test leaves byte for byte.

#include "export/ExportError.h"
#include "export/OutputFile.h"
#include "export/ProtectedFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace kestrel::doortest {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The kind of ExportError `write` ends with (its message in `message`), none when it succeeds.
inline std::optional<ExportErrorKind> kindOf(const std::function<void()> &write, QString *message = nullptr)
{
    try {
        write();
    } catch (const ExportError &e) {
        if (message)
            *message = e.message();
        return e.kind();
    }
    return std::nullopt;
}

// The message of the ExportError `write` ends with, "<no error>" when it succeeds.
inline QString errorOf(const std::function<void()> &write)
{
    QString message = QStringLiteral("<no error>");
    kindOf(write, &message);
    return message;
}

inline QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

inline FileIdentity identityOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino), true};
}

// A temporary folder with the save career.sav in it, protected by the identity its load read and
// by its path; after each test the door's hooks are cleared and the save holds every byte.
class ProtectedSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        save = dir.filePath(QStringLiteral("career.sav"));
        writeOutput(save, kSave, {});
        const FileIdentity identity = identityOf(save);
        ASSERT_TRUE(identity.known);
        saves.add(save, identity);
    }
    void TearDown() override
    {
        OutputFile::setInPlaceHook({});
        OutputFile::setBeforeReplaceHook({});
        EXPECT_EQ(readAll(save), kSave);
    }
    static inline const QByteArray kSave = "the career, byte for byte";
    QTemporaryDir dir;
    QString save;
    ProtectedFiles saves;
};

} // namespace kestrel::doortest
