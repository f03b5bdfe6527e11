#include "TestAndroidunt.h"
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
    kestrel::installChineseTranslations(app);
    TForm1 window;
    window.show();
    return app.exec();
}
