#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QMimeData;
class TForm1;

// Opening a save from outside the file browser: a path given on the command line, a file dropped
// on the window, the features' openSave (recent saves). Every way ends in the same routine, which
// does what the browser and "确认" do.
namespace kestrel::additions {

// Loads the save at `path` (bytes as the file system spells them; a relative path from the
// current directory) exactly as if it had been picked in the browser and "确认" pressed: the
// browser moves to its folder with the file highlighted, then the load runs; a load that fails
// shows the usual error box. A folder is entered instead, as a click on it would. A path whose
// folder does not exist leaves the browser where it is and the load reports the missing file.
void openSave(TForm1 &form, const QByteArray &path);
// The same for a path given as text: as the file system encodes it, or else, when only that
// names an entry, as the browser shows a name that is not valid UTF-8 (`r\xfe.sav`).
void openSave(TForm1 &form, const QString &path);

// The bytes of a path given as text: the text encoded as the file system's names are, unless no
// entry has that name and the text is a name shown by the browser (`\xHH` standing for a byte
// that is not UTF-8) of an entry that exists.
QByteArray savePathBytes(const QString &path);

// The local files among the URLs of a drag, as the file system spells them; others are left out.
QList<QByteArray> droppedFiles(const QMimeData &data);

// A save dropped on the window loads it (a folder is entered). Several files are refused with a
// notice; URLs that are not local files are ignored. While the window is busy (disabled by a load
// or an export, or a load from here still running) a drop does nothing.
void installSaveDrop(TForm1 &form);

} // namespace kestrel::additions
