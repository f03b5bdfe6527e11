// The one rule of the kept files: where they live, their version, reading, setting a damaged one
// aside and writing through export's door.
#include "KeptFile.h"

#include "export/WriteTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

namespace kestrel::keep {

// Both the window and kestrel-cli call this, so both find the same kept files. On Linux this is
// $XDG_CONFIG_HOME/kestrel.
QString keptFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kestrel");
}

QString keptPath(const QString &name)
{
    return keptFolder() + u'/' + name;
}

// The checks run in order: JSON syntax, top-level object, version present, version equal to
// kKeptVersion, then `check`. The first failure throws. So a file's own check only sees objects
// whose version is already right.
QJsonObject parseKept(const QByteArray &bytes, const KeptCheck &check)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw KeptDamage{QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset)};
    if (!document.isObject())
        throw KeptDamage{QStringLiteral("not a JSON object")};
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (version.isUndefined())
        throw KeptDamage{QStringLiteral("no \"version\"")};
    // A version written as 1.0 passes, because its double equals 1, while "1" as a string fails.
    // The message shows the value as JSON text: the value is wrapped in a one-element array,
    // because QJsonDocument holds only arrays and objects, then the brackets are cut. So 2 shows
    // as 2 and "1" shows as "1", quotes included.
    if (!version.isDouble() || version.toDouble() != kKeptVersion)
        throw KeptDamage{QStringLiteral("version %1, this Kestrel reads version %2")
                             .arg(QString::fromUtf8(QJsonDocument(QJsonArray{version}).toJson(QJsonDocument::Compact)).mid(1).chopped(1))
                             .arg(kKeptVersion)};
    // An empty KeptCheck skips this step. write passes {} so that only the shape and version are
    // judged there.
    if (check) {
        const QString wrong = check(object);
        if (!wrong.isEmpty())
            throw KeptDamage{wrong};
    }
    return object;
}

// `object` is taken by value, so the caller's copy keeps no version key. Any "version" it holds is
// overwritten.
QByteArray keptBytes(QJsonObject object)
{
    object.insert(QStringLiteral("version"), kKeptVersion);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// There are three reports: "" when sound or missing, "cannot be used" when the file stayed, and
// "is damaged … set aside" when it was moved.
QString KeptRead::message() const
{
    if (damage.isEmpty())
        return {};
    if (setAsidePath.isEmpty())
        return QStringLiteral("%1 cannot be used (%2)").arg(path, damage);
    return QStringLiteral("%1 is damaged (%2); set aside as %3").arg(path, damage, setAsidePath);
}

QString KeptRead::chineseMessage() const
{
    if (damage.isEmpty())
        return {};
    if (setAsidePath.isEmpty())
        return QStringLiteral("无法读取保存的文件 %1\n%2").arg(path, damage);
    return QStringLiteral("保存的文件 %1 已损坏，已改名为 %2 保留，重新开始。\n%3").arg(path, setAsidePath, damage);
}

namespace {

// A kept file is small; one far larger than any list Kestrel writes is no kept file.
constexpr qint64 kLargest = 64 * 1024 * 1024;

} // namespace

QString setAside(const QString &path)
{
    // Its bytes go to the new name through export's door, then the old name goes: every byte
    // kept, and nothing written but through the door.
    QFile file(path);
    // An unopenable or oversized file is not moved. Returning "" leaves it in place.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargest)
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    const QString stem = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    // The stem is tried first, then -2, -3 and so on. Two damages in the same second share a stem.
    // isSymLink is checked as well because exists follows links, and a dangling link reports
    // false.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        if (n > 1000)
            return {};
        target = stem + u'-' + QString::number(n);
    }
    try {
        writeFile(target, bytes, ProtectedSaves::current());
    } catch (const ExportError &) {
        return {};
    }
    // If the old name cannot be removed, the copy is deleted so that just one file remains.
    if (!QFile::remove(path)) {
        QFile::remove(target);
        return {};
    }
    return target;
}

KeptRead KeptFile::read(const KeptCheck &check) const
{
    KeptRead result;
    result.path = path();
    QFile file(result.path);
    // A missing file is not trouble: the result has no object and no damage.
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.damage = file.errorString();
        return result;
    }
    // Reading at most one byte past the limit is enough to tell an oversized file without reading
    // all of it.
    const QByteArray bytes = file.read(kLargest + 1);
    file.close();
    try {
        if (bytes.size() > kLargest)
            throw KeptDamage{QStringLiteral("larger than %1 MiB").arg(kLargest / 1024 / 1024)};
        result.object = parseKept(bytes, check);
    } catch (const KeptDamage &damage) {
        result.damage = damage.what;
        // setAside runs for every KeptDamage, the size limit included.
        result.setAsidePath = setAside(result.path);
        if (result.setAsidePath.isEmpty())
            result.damage += QStringLiteral("; it could not be set aside and is left as it is");
    }
    return result;
}

void KeptFile::write(const QJsonObject &object) const
{
    const QString target = path();
    // A damaged file is never overwritten: set aside first (a sound one is replaced).
    if (QFileInfo::exists(target)) {
        QFile old(target);
        if (old.open(QIODevice::ReadOnly)) {
            try {
                parseKept(old.read(kLargest + 1), {});
            } catch (const KeptDamage &damage) {
                // The file is closed before setAside reads and removes it.
                old.close();
                if (setAside(target).isEmpty())
                    throw ExportError(ExportErrorKind::Refused,
                                      QStringLiteral("%1 is damaged (%2) and could not be set aside: not overwritten")
                                          .arg(target, damage.what));
            }
        }
    }
    // The folder may not exist before the first write on a machine.
    QDir().mkpath(keptFolder());
    writeFile(target, keptBytes(object), ProtectedSaves::current());
}

} // namespace kestrel::keep
