#pragma once

#include "export/ProtectedFiles.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// The files Kestrel keeps for the user between sessions (the saved views, the shortlist, the
// recent saves): one rule for all of them. They live in the user's config folder
// (QStandardPaths::GenericConfigLocation + "/kestrel", so the window and kestrel-cli share them;
// $XDG_CONFIG_HOME/kestrel on Linux), each a JSON object with "version": 1. Nothing is written
// until the user asks, and then only through export's door (writeFile). A file that is damaged
// (not JSON, not an object, another version, a value of the wrong type) is reported, naming the
// file, and set aside as NAME.damaged-yyyyMMdd-HHmmss: never emptied, never overwritten.
namespace kestrel::keep {

inline constexpr int kKeptVersion = 1;

// The folder of the kept files, and a kept file's path in it.
QString keptFolder();
QString keptPath(const QString &name);

// What is wrong with a kept file's object beyond its version ("views[2].name is not a text"),
// or "" when it is sound. Each kept file brings its own.
using KeptCheck = std::function<QString(const QJsonObject &)>;

// A file that is not a sound kept file: `what` says why (without the file's name).
struct KeptDamage
{
    QString what;
};

// The object of a kept file's bytes: a JSON object whose "version" is kKeptVersion and that
// passes `check`. Throws KeptDamage.
QJsonObject parseKept(const QByteArray &bytes, const KeptCheck &check);
// The bytes of `object` with "version" set, as a kept file holds them.
QByteArray keptBytes(QJsonObject object);

// What reading a kept file found.
struct KeptRead
{
    std::optional<QJsonObject> object;   // the file's object, when it exists and is sound
    QString path;
    QString damage;       // why the file is damaged, or why it could not be read; "" when neither
    QString setAsidePath; // where a damaged file was moved; "" when it stayed (unreadable)

    bool troubled() const { return !damage.isEmpty(); }
    // The report in English, naming the file: "PATH is damaged (WHY); set aside as PATH2".
    QString message() const;
    // The same in Chinese, for the window.
    QString chineseMessage() const;
};

// A kept file in the kept folder, by its name ("views.json").
class KeptFile
{
public:
    explicit KeptFile(QString name) : m_name(std::move(name)) {}
    QString path() const { return keptPath(m_name); }
    const QString &name() const { return m_name; }

    // The file's object; none when it does not exist. A damaged file is set aside (KeptRead says
    // where), an unreadable one is left where it is; both are reported in KeptRead::damage.
    KeptRead read(const KeptCheck &check) const;
    // `object` with its version, through export's writeFile (never over a protected save), the
    // folder made first when missing. Throws ExportError.
    void write(const QJsonObject &object) const;

private:
    QString m_name;
};

// Moves a damaged file at `path` aside (NAME.damaged-yyyyMMdd-HHmmss, "-2", "-3"... when taken):
// its bytes written there through export's door, then the old name removed. The new path, or ""
// when it could not be moved (then the file is as it was).
QString setAside(const QString &path);

} // namespace kestrel::keep
