// Writes a small table as xlsx and as CSV for check_xlsx.py, which reads both back with the
// clients people use (openpyxl, Python's csv). Usage: xlsx_fixture OUT.xlsx OUT.csv
#include "export/XlsxExport.h"

#include <QCoreApplication>
#include <cstdio>

using namespace kestrel;
using namespace Qt::StringLiterals;

// Builds five players, sorts them by PA descending and writes the same shown fields to the xlsx
// and CSV paths given. It returns 2 on a wrong argument count, 1 when either export throws
// ExportError, and 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: xlsx_fixture OUT.xlsx OUT.csv\n", stderr);
        return 2;
    }
    PlayerTable table;
    struct Player
    {
        QString name, nation, club;
        qint64 pa;
        QDate born;
        qint64 personality;
    };
    // Each row tests an edge case: non-ASCII texts, a name ending in a lone high surrogate
    // (0xD83D), a club with a character outside the BMP, texts starting with =, @ or - or holding
    // a comma, a missing date, a negative personality and a date in 1850.
    const Player players[] = {
        {u"Zoë Núñez"_s, u"España"_s, u"Club Atlético"_s, 170, QDate(2001, 3, 1), -5},
        {u"李明"_s, u"中国"_s, u"上海海港足球俱乐部"_s, 160, QDate(1999, 12, 31), 12},
        {u"Cut "_s + QChar(0xD83D), u"Emoji"_s, u"\U0001F600 FC"_s, 150, QDate(), 0},
        {u"=1+2"_s, u"@x"_s, u"-Club,with comma"_s, 140, QDate(1850, 1, 1), 20},
        // Before 1 March 1900, where Excel's calendar counts a 29 February 1900.
        {u"Early"_s, u"X"_s, u"Y"_s, 130, QDate(1900, 2, 27), 1},
    };
    for (size_t i = 0; i < std::size(players); ++i) {
        const Player &p = players[i];
        RowValues r;
        r[field::UID] = qint64(i + 1);
        r[field::Name] = p.name;
        r[field::Nation] = p.nation;
        // A missing date leaves Brithday unset, so that row's birthday stays null.
        if (p.born.isValid())
            r[field::Brithday] = p.born;
        r[field::Age] = qint64(22);
        r[field::Club] = p.club;
        r[field::PA] = p.pa;
        r[field::FirstPersonality] = p.personality;
        r[field::PersonOffset] = u"000342E9"_s;
        r[field::PlayerOffset] = u"1E5"_s;
        table.appendRow(r);
    }
    // Both files follow this sort, so PA runs 170, 160, 150, 140, 130, which is also the listed
    // order.
    table.setSortText(u"PA:D"_s);

    std::vector<bool> shown(kFieldCount, false);
    for (int f : {field::UID, field::Name, field::Nation, field::Brithday, field::Club, field::PA,
                  field::FirstPersonality, field::PersonOffset, field::PlayerOffset})
        shown[size_t(f)] = true;
    // Both writes use the same shown fields, so the two files can be compared column for column.
    try {
        exportXlsx(table, QString::fromLocal8Bit(argv[1]), {shown, true, {}});
        exportCsv(table, QString::fromLocal8Bit(argv[2]), {shown, true, {}, true});
    } catch (const ExportError &e) {
        std::fprintf(stderr, "xlsx_fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
