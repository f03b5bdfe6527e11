#include "OutputFile.h"

#include "Exporters.h"

#include <QSaveFile>

namespace kestrel {

void writeOutput(const QString &target, const QByteArray &bytes)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExportError(QStringLiteral("%1: %2").arg(target, file.errorString()).toStdString());
}

void refuseSameFile(const QString &, const QString &) {}

} // namespace kestrel
