#pragma once
// The window TForm1 offscreen over a temporary folder of saves, for the Qt Test suites that drive
// the window. Used as the window itself: window->Grid1, *window, window.get(). While it is open
// the window's message boxes (the error box, the export failure box) come to errors() instead of
// opening modal.

#include "TestAndroidunt.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kestrel::support {

class OffscreenWindow
{
public:
    OffscreenWindow() = default;
    ~OffscreenWindow() { close(); }
    OffscreenWindow(const OffscreenWindow &) = delete;
    OffscreenWindow &operator=(const OffscreenWindow &) = delete;

    // A fresh temporary folder made the current directory (the browser opens on it), another made
    // the config folder (XDG_CONFIG_HOME: what the window keeps, such as its recent saves), the save
    // `saveName` written there with `saveBytes` (none when the name is empty), no errors yet,
    // and a new TForm1 shown and exposed. A step that fails fails the test function (QVERIFY).
    void open(const QString &saveName = {}, const QByteArray &saveBytes = {});
    // Picks `fileName` in the browser once it lists it, exactly once, and presses "确认".
    void load(const QString &fileName);
    // The window closed, the boxes back to modal, the current directory back to the system's
    // temporary folder and the folder removed. Open again for a fresh window.
    void close();

    // What the message boxes said since open(), in order; a test may take or clear them.
    QStringList &errors() { return m_errors; }
    // The UID of every row the grid shows, top to bottom.
    QList<int> gridUids() const;

    TForm1 *get() const { return m_window.get(); }
    TForm1 *operator->() const { return m_window.get(); }
    TForm1 &operator*() const { return *m_window; }

    // The folder and the files in it.
    QString path() const { return m_dir->path(); }
    QString filePath(const QString &name) const { return m_dir->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_config;   // XDG_CONFIG_HOME: the window keeps nothing of the user's
    std::unique_ptr<TForm1> m_window;
    QStringList m_errors;
};

} // namespace kestrel::support
