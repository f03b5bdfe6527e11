#include "Commands.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

const char kUsage[] =
    "usage: kestrel-cli walk SAVE\n"
    "       kestrel-cli players SAVE [--filter EXPR] [--sort TEXT] [--columns LIST|all]\n"
    "                               [--format csv|xls|json] [--output FILE] [--no-title]\n"
    "       kestrel-cli progress EARLIER LATER [--filter EXPR] [--status both|new|gone|all]\n"
    "                               [--sort TEXT] [--columns LIST|all] [--format csv|json|xlsx]\n"
    "                               [-o FILE] [--no-title]\n"
    "       kestrel-cli --help\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == QLatin1String("walk"))
        return runWalk(args);
    if (command == QLatin1String("players"))
        return runPlayers(args);
    if (command == QLatin1String("progress"))
        return runProgress(args);
    std::fprintf(stderr, "kestrel-cli: unknown command '%s'\n%s", qPrintable(command), kUsage);
    return 2;
}
