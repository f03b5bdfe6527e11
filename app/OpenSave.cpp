#include "OpenSave.h"

#include "TestAndroidunt.h"
#include "windowkit/BrowsePath.h"
#include "windowkit/ErrorBox.h"
#include "windowkit/Notice.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <sys/stat.h>

namespace kestrel::additions {

namespace {

// Set while the routine runs (a load may show dialogs and so take events meanwhile).
int g_opening = 0;

struct Opening
{
    Opening() { ++g_opening; }
    ~Opening() { --g_opening; }
};

bool exists(const QByteArray &path)
{
    struct stat info;
    return !path.isEmpty() && ::lstat(path.constData(), &info) == 0;
}

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder as an absolute path without links, "." and "..", as the current directory is
// given to the browser; empty when it does not exist.
QByteArray realFolder(const QByteArray &folder)
{
    char *resolved = ::realpath(folder.isEmpty() ? "." : folder.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray path(resolved);
    std::free(resolved);
    return path;
}

void browse(TForm1 &form, const QByteArray &folder)
{
    TestAndroiduntState &module = testAndroidunt();
    module.browseDirectoryBytes = folder;
    module.browseDirectory = shownName(folder);
    runReportingErrors(&form, [&form] { form.UpDataFileList(); });
}

// The browser's item for `path` in the folder it lists, picked as a click picks it. False when
// no item names it; `refused` when the click refused it (a pipe, a socket...) and said why.
bool pick(TForm1 &form, const QByteArray &path, bool &refused)
{
    TestAndroiduntState &module = testAndroidunt();
    const QByteArray folder = module.browseDirectoryBytes;
    const QList<QListWidgetItem *> items = form.LVList->findItems(shownName(namePart(path)), Qt::MatchExactly);
    // Files are listed after folders: the last item of the name is the file's.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QListWidgetItem *item = items[i];
        runReportingErrors(&form, [&] {
            try {
                form.LVListItemClick(form.LVList, item);
            } catch (...) {
                refused = true;
                throw;
            }
        });
        if (refused)
            return false;
        if (module.browseDirectoryBytes != folder) {   // a folder shown by the same name
            browse(form, folder);
            return false;
        }
        if (module.selectedSaveBytes == path) {
            form.LVList->setCurrentItem(item);
            form.LVList->scrollToItem(item);
            return true;
        }
    }
    return false;
}

// `text` read back from the browser's way of showing names: "\xHH" is the byte HH.
QByteArray unescapedName(const QString &text)
{
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (qsizetype at = 0; at < utf8.size(); ++at) {
        if (utf8.at(at) == '\\' && at + 3 < utf8.size() && utf8.at(at + 1) == 'x' && hex(utf8.at(at + 2))
            && hex(utf8.at(at + 3))) {
            bytes.append(char(utf8.mid(at + 2, 2).toInt(nullptr, 16)));
            at += 3;
            continue;
        }
        bytes.append(utf8.at(at));
    }
    return bytes;
}

bool busy(const TForm1 &form)
{
    return !form.isEnabled() || g_opening > 0;
}

// Drops on the window: one local file or folder opens; several files are refused with a notice.
class SaveDrop : public QObject
{
public:
    explicit SaveDrop(TForm1 &form) : QObject(&form), m_form(form)
    {
        setObjectName(QStringLiteral("SaveDrop"));
        form.setAcceptDrops(true);
        form.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_form)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!busy(m_form) && !droppedFiles(*drag->mimeData()).isEmpty())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QList<QByteArray> files = busy(m_form) ? QList<QByteArray>() : droppedFiles(*drop->mimeData());
            if (files.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            if (files.size() > 1) {
                QWidget *page = m_form.TabControl1->currentWidget();
                const QString text = QStringLiteral("一次只能打开一个存档：拖入了 %1 个文件，没有打开任何一个。");
                showWindowNotice(page ? *page : static_cast<QWidget &>(m_form), text.arg(files.size()));
                return true;
            }
            // After the drop has returned, so that the program the file came from is not kept
            // waiting for the load.
            const QByteArray file = files.first();
            QMetaObject::invokeMethod(
                this,
                [this, file] {
                    if (!busy(m_form))
                        openSave(m_form, file);
                },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

private:
    TForm1 &m_form;
};

} // namespace

void openSave(TForm1 &form, const QByteArray &path)
{
    if (path.isEmpty())
        return;
    Opening opening;
    TestAndroiduntState &module = testAndroidunt();
    if (isFolder(path)) {
        const QByteArray folder = realFolder(path);
        if (!folder.isEmpty()) {
            browse(form, folder);
            form.TabControl1->setCurrentWidget(form.TabItem1);
        }
        return;
    }
    const QByteArray folder = realFolder(parentPath(path));
    bool picked = false, refused = false;
    if (!folder.isEmpty()) {
        browse(form, folder);
        picked = pick(form, joinPath(folder, namePart(path)), refused);
        if (refused)
            return;
    }
    if (!picked) {
        // Not listed (gone, or the folder cannot be read or does not exist): chosen by its path,
        // nothing highlighted; the load says what is wrong with it.
        const QByteArray chosen = folder.isEmpty() ? path : joinPath(folder, namePart(path));
        form.LVList->clearSelection();
        module.selectedSaveBytes = chosen;
        module.selectedSavePath = shownName(chosen);
    }
    runReportingErrors(&form, [&form] { form.ROKClick(form.ROK); });
}

void openSave(TForm1 &form, const QString &path)
{
    openSave(form, savePathBytes(path));
}

QByteArray savePathBytes(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (exists(encoded) || !path.contains(QStringLiteral("\\x")))
        return encoded;
    const QByteArray bytes = unescapedName(path);
    return shownName(bytes) == path && exists(bytes) ? bytes : encoded;
}

QList<QByteArray> droppedFiles(const QMimeData &data)
{
    QList<QByteArray> files;
    if (!data.hasUrls())
        return files;
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
            continue;
        // The path's bytes as the URL carries them, also those of a name that is not UTF-8.
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!path.isEmpty())
            files.append(path);
    }
    return files;
}

void installSaveDrop(TForm1 &form)
{
    new SaveDrop(form);
}

} // namespace kestrel::additions
