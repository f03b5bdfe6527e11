#include "StartUp.h"
#include "TestAndroidunt.h"
#include "export/CommandLine.h"
#include "windowkit/Translations.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool set(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char *argv[])
{
    using kestrel::startup::StartRequest;
    // --help and --version need no display.
    const StartRequest early = kestrel::startup::parseArguments(kestrel::startup::argumentList(argc, argv));
    if (early.kind == StartRequest::Kind::Help || early.kind == StartRequest::Kind::Version) {
        const QString text = early.kind == StartRequest::Kind::Help
                                 ? kestrel::startup::helpText()
                                 : QStringLiteral("kestrel %1\n").arg(kestrel::startup::version());
        std::fputs(text.toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Without a display Qt would abort inside QApplication; say so in one line instead. Another
    // platform chosen explicitly (offscreen, vnc, eglfs...) is Qt's to judge.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool x11 = !set("QT_QPA_PLATFORM") || std::strncmp(platform, "xcb", 3) == 0;
    const bool wayland = !set("QT_QPA_PLATFORM") || std::strncmp(platform, "wayland", 7) == 0;
    if ((x11 || wayland) && !(x11 && set("DISPLAY")) && !(wayland && set("WAYLAND_DISPLAY"))) {
        std::fputs("kestrel: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "kestrel-cli reads saves without one\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    // Read again without Qt's own options (-platform, -style...), which QApplication took out.
    const StartRequest request = kestrel::startup::parseArguments(kestrel::startup::argumentList(argc, argv));
    if (request.kind == StartRequest::Kind::UsageError) {
        std::fprintf(stderr, "kestrel: %s\nTry 'kestrel --help' for more information.\n",
                     request.message.toUtf8().constData());
        return kestrel::exitcode::Usage;
    }
    kestrel::installChineseTranslations(app);
    const std::unique_ptr<TForm1> window = kestrel::startup::startWindow(request);
    return app.exec();
}
