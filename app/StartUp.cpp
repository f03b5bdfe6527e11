/*
 * Reads the window's command line into a StartRequest and starts the window from it.
 * parseArguments walks the arguments once, noting the help and version flags, the first usage
 * error and every operand. It then decides in that order: help, version, error, save. argumentList
 * supplies the arguments without the program's name, and startWindow shows the form before opening
 * any save.
 */
#include "StartUp.h"

#include "OpenSave.h"
#include "TestAndroidunt.h"
#include "export/CommandLine.h"
#include "windowkit/BrowsePath.h"

#ifndef KESTREL_VERSION
// A build that does not define the version reports "unknown".
#define KESTREL_VERSION "unknown"
#endif

namespace kestrel::startup {

StartRequest parseArguments(const QList<QByteArray> &arguments)
{
    StartRequest request;
    // options turns false at the first "--"; after it every argument, even "-h" or "-", is taken
    // as a save name.
    bool help = false, showVersion = false, options = true;
    QList<QByteArray> saves;
    QString error;
    for (const QByteArray &argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            help = true;
        } else if (options && (argument == "-v" || argument == "--version")) {
            showVersion = true;
        } else if (options && argument == "-") {
            // Only the first error is kept, so `kestrel - -x` reports the standard-input message,
            // not the unknown option.
            if (error.isEmpty())
                error = QStringLiteral("the window does not read a save from standard input "
                                       "(kestrel-cli does); name its file, or `-- -` for a file named \"-\"");
        } else if (options && argument.startsWith('-')) {
            if (error.isEmpty())
                error = QStringLiteral("unknown option %1 (a file of that name: kestrel -- %1)")
                            .arg(echoed(shownName(argument)));
        } else {
            saves.append(argument);
        }
    }
    // Help and version are decided before any error is looked at, so `kestrel --bogus -h` gives
    // Help rather than UsageError.
    if (help) {
        request.kind = StartRequest::Kind::Help;
        return request;
    }
    if (showVersion) {
        request.kind = StartRequest::Kind::Version;
        return request;
    }
    // `kestrel a b` gives "2 were given"; an earlier option error takes precedence over this one.
    if (error.isEmpty() && saves.size() > 1)
        error = QStringLiteral("one save at a time: %1 were given (kestrel-cli history reads several)")
                    .arg(saves.size());
    // Reached with exactly one save, since more have already failed; an empty argument such as ""
    // is refused here.
    if (error.isEmpty() && !saves.isEmpty() && saves.first().isEmpty())
        error = QStringLiteral("the save's name is empty");
    if (!error.isEmpty()) {
        request.kind = StartRequest::Kind::UsageError;
        request.message = error;
        return request;
    }
    if (!saves.isEmpty())
        request.save = saves.first();
    return request;
}

QList<QByteArray> argumentList(int argc, char *argv[])
{
    QList<QByteArray> arguments;
    // Index 0, the program's name, is skipped.
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

QString version()
{
    return QStringLiteral(KESTREL_VERSION);
}

QString helpText()
{
    return QStringLiteral(
        "Usage: kestrel [SAVE]\n"
        "Opens Kestrel's window, a viewer of the footballers in a save of the 2023 edition.\n"
        "With SAVE the window starts with that save loaded, as if it had been picked in the file\n"
        "browser and 确认 pressed (the browser in its folder, the file highlighted); a save that\n"
        "does not load is explained in the window. A folder opens the browser in it.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "  --             what follows is SAVE, also when it begins with \"-\"\n"
        "\n"
        "Qt's own options (-platform, -style, ...) are taken too. Exit status: 0, 1 when there is\n"
        "no display, 2 for a usage error. kestrel-cli reads saves without a window.\n");
}

std::unique_ptr<TForm1> startWindow(const StartRequest &request)
{
    auto window = std::make_unique<TForm1>();
    // The window is shown first, so a load's dialogs or error box appear over a window already on
    // screen.
    window->show();
    if (!request.save.isEmpty())
        additions::openSave(*window, request.save);
    return window;
}

} // namespace kestrel::startup
