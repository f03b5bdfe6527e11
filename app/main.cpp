#include "TestAndroidunt.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

bool set(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char *argv[])
{
    // Without a display Qt would abort inside QApplication; say so in one line instead. A platform
    // chosen explicitly (offscreen, vnc, wayland...) is Qt's to judge.
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fputs("kestrel: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "kestrel-cli reads saves without one\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    TForm1 window;
    window.show();
    return app.exec();
}
