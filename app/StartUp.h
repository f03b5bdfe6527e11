#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class TForm1;

// The start of the window: `kestrel [SAVE]`.
namespace kestrel::startup {

// What the command line asks for. Qt's own options (-platform, -style...) are taken out by
// QApplication before the rest is read.
struct StartRequest
{
    enum class Kind { Window, Help, Version, UsageError };
    Kind kind = Kind::Window;
    QByteArray save;   // the save (or folder) to open, as the file system spells it; empty: none
    QString message;   // why the arguments are refused (UsageError)
};

// The arguments after the program's name. One SAVE at most; `--` ends the options, so that a file
// named like one is a SAVE; -h/--help and -v/--version anywhere before `--` win over the rest.
StartRequest parseArguments(const QList<QByteArray> &arguments);
QList<QByteArray> argumentList(int argc, char *argv[]);   // argv[1..argc-1], their bytes kept

QString version();       // the version of every program of Kestrel (the VERSION file)
QString helpText();      // --help

// The window created and shown; with a SAVE, that save opened as if it had been picked in the
// file browser and "确认" pressed (a failed load shows the error box over the window).
std::unique_ptr<TForm1> startWindow(const StartRequest &request);

} // namespace kestrel::startup
