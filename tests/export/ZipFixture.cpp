// Writes a zip archive through ZipStream for check_xlsx_against_csv.py, which reads it with
// Python's zipfile: a small entry, one opened as large (zip64 sizes in its data descriptor) with
// a non-ASCII name, and an empty one. Usage: zip_fixture OUT.zip
#include "export/ExportError.h"
#include "export/ZipStream.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: zip_fixture OUT.zip\n", stderr);
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    try {
        kestrel::ZipStream zip([out](const char *data, qsizetype size) { std::fwrite(data, 1, size_t(size), out); });
        zip.beginEntry("small.txt");
        zip.write(QByteArray("hello, zip\n"));
        zip.beginEntry(QByteArray("große.xml"), true);
        QByteArray big(3'000'000, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i % 251);
        zip.write(big.left(1000));
        zip.write(big.mid(1000));
        zip.beginEntry("empty");
        zip.finish();
    } catch (const kestrel::ExportError &e) {
        std::fprintf(stderr, "zip_fixture: %s\n", e.what());
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
