/*
 * Shows the TForm1 window offscreen for a Qt Test function and tears it down again. open() sends
 * the error box and the export failure box to m_errors, makes two temporary folders (the current
 * directory and XDG_CONFIG_HOME), writes the save and shows the window; load() then drives the
 * file browser and close() undoes it all.
 */
#include "OffscreenWindow.h"

#include "SaveGen.h"
#include "exportview/ExportFailure.h"
#include "windowkit/ErrorBox.h"

#include <QDir>
#include <QtTest>

namespace kestrel::support {

void OffscreenWindow::open(const QString &saveName, const QByteArray &saveBytes)
{
    // Calling close() first lets a second open() drop the earlier window and folder before new
    // ones are made.
    close();
    m_errors.clear();
    auto collect = [this](QWidget *, const QString &message) { m_errors.append(message); };
    // Both boxes append to m_errors in arrival order; the parent widget is ignored.
    setErrorBoxHook(collect);
    dialogs::setExportFailureHook(collect);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_config->isValid(), qPrintable(m_config->errorString()));
    // Set before TForm1 is built, so the window reads and writes its settings in the fresh folder.
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    if (!saveName.isEmpty()) {
        QString error;
        QVERIFY2(savegen::writeFile(m_dir->filePath(saveName), saveBytes, &error),
                 qPrintable(saveName + QStringLiteral(": ") + error));
    }
    m_window = std::make_unique<TForm1>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void OffscreenWindow::load(const QString &fileName)
{
    QVERIFY2(m_window, "no window open");
    QListWidget *list = m_window->LVList;
    // QTRY_VERIFY2 polls until the browser has listed the name exactly once; the test fails if it
    // never does.
    QTRY_VERIFY2(list->findItems(fileName, Qt::MatchExactly).size() == 1, qPrintable(fileName));
    // The signals are emitted directly instead of simulating mouse clicks.
    emit list->itemClicked(list->findItems(fileName, Qt::MatchExactly).first());
    emit m_window->ROK->clicked();
}

void OffscreenWindow::close()
{
    m_window.reset();
    if (m_dir) {
        setErrorBoxHook({});
        dialogs::setExportFailureHook({});
        // The current directory is moved off the folder before the folder is removed.
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
    }
}

QList<int> OffscreenWindow::gridUids() const
{
    QList<int> uids;
    // Column 0 of each row is read as the UID.
    const QAbstractItemModel *model = m_window->Grid1->model();
    for (int row = 0; row < model->rowCount(); ++row)
        uids.append(model->index(row, 0).data().toInt());
    return uids;
}

} // namespace kestrel::support
