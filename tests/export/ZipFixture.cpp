// Writes zip archives through ZipStream for check_xlsx_against_csv.py, which reads them with
// Python's zipfile and openpyxl. Usage: zip_fixture OUT.zip PIECES.zip SAVE OUT.xlsx
//  - OUT.zip: a small entry, one opened as large (zip64 sizes in its data descriptor) with a
//    non-ASCII name, and an empty one;
//  - PIECES.zip: the same large entry deflated in pieces of 1000 bytes, far smaller than the
//    32 KiB window, and an entry of exactly four pieces (its last piece is empty);
//  - OUT.xlsx: all the fields of SAVE's players by UID, the worksheet in pieces of 4096 bytes.
#include "export/ExportError.h"
#include "export/XlsxExport.h"
#include "export/ZipStream.h"
#include "playertable/LoadPath.h"

#include <cstdio>

namespace {

// Bytes whose matches reach back across many pieces: a pseudo-random run of 20,000 bytes
// written again and again with a byte changed each time.
QByteArray patterned(qsizetype size)
{
    QByteArray run(20000, Qt::Uninitialized);
    quint32 x = 12345;
    for (char &c : run)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    QByteArray bytes;
    for (int k = 0; bytes.size() < size; ++k) {
        run[(k * 7919) % run.size()] = char(k);
        bytes += run;
    }
    bytes.truncate(size);
    return bytes;
}

bool writeArchive(const char *path, qsizetype pieceBytes, const std::function<void(kestrel::ZipStream &)> &entries)
{
    std::FILE *out = std::fopen(path, "wb");
    if (!out)
        return false;
    try {
        kestrel::ZipStream zip([out](const char *data, qsizetype size) { std::fwrite(data, 1, size_t(size), out); }, 1,
                               pieceBytes);
        entries(zip);
        zip.finish();
    } catch (const kestrel::ExportError &e) {
        std::fprintf(stderr, "zip_fixture: %s\n", e.what());
        std::fclose(out);
        return false;
    }
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fputs("usage: zip_fixture OUT.zip PIECES.zip SAVE OUT.xlsx\n", stderr);
        return 2;
    }
    QByteArray big(3'000'000, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i % 251);
    const bool zipped = writeArchive(argv[1], kestrel::ZipStream::kPieceBytes, [&](kestrel::ZipStream &zip) {
        zip.beginEntry("small.txt");
        zip.write(QByteArray("hello, zip\n"));
        zip.beginEntry(QByteArray("große.xml"), true);
        zip.write(big.left(1000));
        zip.write(big.mid(1000));
        zip.beginEntry("empty");
    });
    const QByteArray pattern = patterned(3'000'000);
    const bool pieces = writeArchive(argv[2], 1000, [&](kestrel::ZipStream &zip) {
        zip.beginEntry("patterned.bin");
        zip.write(pattern.left(333));
        zip.write(pattern.mid(333));
        zip.beginEntry("four.bin");
        zip.write(pattern.left(4000));
    });
    if (!zipped || !pieces)
        return 1;

    using namespace kestrel;
    try {
        SaveData data;
        PlayerTable table;
        RunLog log([] { return 0u; });
        loadPlayers(QString::fromLocal8Bit(argv[3]), data, table, log);
        table.setSortText(QStringLiteral("UID:A"));
        exportXlsx(table, QString::fromLocal8Bit(argv[4]), {std::vector<bool>(size_t(table.fieldCount()), true), true, {}},
                   ProtectedFiles{}, 4096);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zip_fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
