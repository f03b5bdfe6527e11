// savegen: writes the demo save or a large benchmark save.
//   savegen demo OUT
//   savegen large OUT [--persons N] [--players M] [--seed S]
//   savegen progress EARLIER OUT [--seasons N]
// Exit 0 on success, 1 when OUT cannot be written, 2 on a usage error.

#include "Progress.h"
#include "SaveGen.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: savegen demo OUT\n"
               "       savegen large OUT [--persons N] [--players M] [--seed S]\n"
               "       savegen progress EARLIER OUT [--seasons N]\n",
               stderr);
    return 2;
}

bool parseCount(const char *text, qint64 max, qint64 &out)
{
    bool ok = false;
    const qint64 v = QByteArray(text).toLongLong(&ok);
    if (!ok || v < 0 || v > max)
        return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kestrel::savegen;
    if (argc < 3)
        return usage();
    const QByteArray kind = argv[1];
    if (kind == "progress") {
        qint64 seasons = 1;
        if (argc < 4 || !(argc == 4 || (argc == 6 && QByteArray(argv[4]) == "--seasons"
                                        && parseCount(argv[5], 100, seasons) && seasons > 0)))
            return usage();
        QString error;
        qint64 players = 0;
        const QString out = QString::fromLocal8Bit(argv[3]);
        if (writeProgressSave(QString::fromLocal8Bit(argv[2]), out, int(seasons), &error, &players) != 0) {
            std::fprintf(stderr, "savegen: %s\n", qPrintable(error));
            return 1;
        }
        std::fprintf(stderr, "savegen: %s: %lld players, %lld season(s) on\n", qPrintable(out), players, seasons);
        return 0;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);

    QElapsedTimer timer;
    timer.start();
    SaveRecipe desc;
    if (kind == "demo") {
        if (argc != 3)
            return usage();
        desc = demoRecipe();
    } else if (kind == "large") {
        qint64 persons = 200000, players = 100000, seed = 1;
        for (int i = 3; i < argc; i += 2) {
            const QByteArray flag = argv[i];
            if (i + 1 >= argc)
                return usage();
            qint64 *target = flag == "--persons" ? &persons : flag == "--players" ? &players
                           : flag == "--seed" ? &seed : nullptr;
            const qint64 max = flag == "--seed" ? qint64(UINT32_MAX) : 20000000;
            if (!target || !parseCount(argv[i + 1], max, *target))
                return usage();
        }
        desc = largeRecipe(int(persons), int(players), quint32(seed));
    } else {
        return usage();
    }
    const qint64 recipeMs = timer.restart();
    SaveLayout layout;
    const QByteArray bytes = writeSave(desc, &layout);
    const qint64 writeMs = timer.restart();

    QString error;
    if (!writeFile(out, bytes, &error)) {
        std::fprintf(stderr, "savegen: cannot write %s: %s\n", qPrintable(out), qPrintable(error));
        return 1;
    }
    std::fprintf(stderr,
                 "savegen: %s: %lld bytes, %zu persons, %zu players, %zu clubs, %zu nations, %lld names; "
                 "world %lld ms, bytes %lld ms, file %lld ms\n",
                 qPrintable(out), qint64(bytes.size()), desc.persons.size(), desc.players.size(),
                 desc.clubs.size(), desc.nations.size(), qint64(desc.names.size()), recipeMs, writeMs,
                 qint64(timer.elapsed()));
    return 0;
}
