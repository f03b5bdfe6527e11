#include "AttributeScale.h"

#include "Schema.h"
#include "savefile/SaveData.h"

#include <cmath>

namespace kestrel {

qint8 scaleAttribute(qint8 raw, quint16 ca)
{
    // Double precision gives the same results as the game's extended-precision steps for every
    // CA of 0..200 and every raw byte (checked exhaustively by the tests); the single-precision
    // rounding of x is kept so that CAs outside that range follow the same steps.
    const double c = double(qint16(ca));
    const double r = double(raw);
    const double s = (1.5 * c + 2.0 * r) * 0.05 + 7.0;
    const double x = double(float(s));
    const double t = (x * x * 0.05 + x) * (1.0 / 3.0) + 0.5;
    const long long n = std::llrint(std::nearbyint(t));   // default mode: ties to even
    return qint8(quint8(quint64(n) & 0xFFu));
}

qsizetype positionSummary(const quint8 (&ratings)[15], char16_t (&text)[45])
{
    quint8 v[15];
    std::copy(std::begin(ratings), std::end(ratings), v);
    const auto &names = positionNames();
    qsizetype n = 0;
    for (int round = 0; round < 15; ++round) {
        int best = 15;
        int pick = -1;
        for (int j = 0; j < 15; ++j) {
            if (v[j] > best) {
                best = v[j];
                pick = j;
            }
        }
        if (pick < 0)
            break;
        v[pick] = 0;
        if (n > 0)
            text[n++] = u'/';
        for (QChar c : names[pick])
            text[n++] = c.unicode();
    }
    return n;
}

QString positionSummary(const quint8 (&ratings)[15])
{
    char16_t text[45];
    return QString(reinterpret_cast<const QChar *>(text), positionSummary(ratings, text));
}

QString positionSummary(PlayerBlock player)
{
    quint8 ratings[15];
    for (int i = 0; i < 15; ++i)
        ratings[i] = player.positionRating(i);
    return positionSummary(ratings);
}

} // namespace kestrel
