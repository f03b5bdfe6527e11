#include "AttributeScale.h"

#include "Schema.h"
#include "savefile/SaveData.h"

#include <array>
#include <cmath>

namespace kestrel {

namespace {

// The steps over k = 3 * CA + 4 * raw: 1.5 * CA + 2 * raw is k / 2 exactly in double precision,
// so the result depends on k alone.
qint8 scaleOfSum(int k)
{
    const double s = (double(k) * 0.5) * 0.05 + 7.0;
    const double x = double(float(s));
    const double t = (x * x * 0.05 + x) * (1.0 / 3.0) + 0.5;
    const long long n = std::llrint(std::nearbyint(t));   // default mode: ties to even
    return qint8(quint8(quint64(n) & 0xFFu));
}

// The results for every CA of 0..255 and every raw byte, worked out once: k runs from
// 3 * 0 + 4 * -128 to 3 * 255 + 4 * 127.
constexpr int kLowestSum = -512;
constexpr int kHighestSum = 3 * 255 + 4 * 127;

const std::array<qint8, kHighestSum - kLowestSum + 1> &scaleTable()
{
    static const auto table = [] {
        std::array<qint8, kHighestSum - kLowestSum + 1> t{};
        for (int k = kLowestSum; k <= kHighestSum; ++k)
            t[size_t(k - kLowestSum)] = scaleOfSum(k);
        return t;
    }();
    return table;
}

} // namespace

qint8 scaleAttributeSteps(qint8 raw, quint16 ca)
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

qint8 scaleAttribute(qint8 raw, quint16 ca)
{
    if (ca <= 255)
        return scaleTable()[size_t(3 * int(ca) + 4 * int(raw) - kLowestSum)];
    return scaleOfSum(3 * int(qint16(ca)) + 4 * int(raw));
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
