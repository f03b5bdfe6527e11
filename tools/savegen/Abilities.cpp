#include "Abilities.h"

#include "playertable/AttributeScale.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kestrel::savegen {

namespace {

// The 34 attribute bytes in block order.
enum Attribute {
    Crossing, Dribbling, Tackling, Finishing, LongShots, Heading, Jumping, Passing, Decisions, Teamwork,
    Pace, Strength, Stamina, Technique, Consistency, Aggression, ImportantMatches, InjuryProneness,
    Leadership, Versatility, SetPieces, Penalties, Vision, OffTheBall, Positioning, WorkRate, Flair,
    Handling, Kicking, Agility, AerialReach, Reflexes, Communication, Throwing, AttributeCount
};
static_assert(AttributeCount == 34);

constexpr std::array<int, 6> kKeeping{Handling, Kicking, AerialReach, Reflexes, Communication, Throwing};
// Attributes that follow neither ability nor role.
constexpr std::array<int, 4> kHidden{Consistency, ImportantMatches, InjuryProneness, Versatility};

bool isKeeping(int i) { return std::find(kKeeping.begin(), kKeeping.end(), i) != kKeeping.end(); }
bool isHidden(int i) { return std::find(kHidden.begin(), kHidden.end(), i) != kHidden.end(); }

enum Group { Keeper, CentreBack, FullBack, DefensiveMid, CentralMid, Wide, AttackingMid, Striker, GroupCount };

// What a role leans on, in steps above or below the player's level.
struct Lean
{
    std::initializer_list<int> key, good, weak, poor;
};
const std::array<Lean, GroupCount> kLeans{{
    /* Keeper */ {{Handling, AerialReach, Reflexes, Positioning},
                  {Kicking, Communication, Throwing, Agility, Decisions},
                  {Tackling, Heading, Passing, Technique, SetPieces, Penalties, Vision, Pace, Stamina},
                  {Crossing, Dribbling, Finishing, LongShots, OffTheBall, Flair}},
    /* CentreBack */ {{Tackling, Heading, Positioning},
                      {Jumping, Strength, Decisions, Aggression, Teamwork},
                      {Crossing, Dribbling, LongShots, Flair, OffTheBall, SetPieces},
                      {Finishing}},
    /* FullBack */ {{Tackling, Pace, Stamina},
                    {Crossing, Positioning, WorkRate, Teamwork, Dribbling},
                    {Finishing, LongShots, Heading, Flair, OffTheBall},
                    {}},
    /* DefensiveMid */ {{Tackling, Positioning, Passing},
                        {Decisions, Teamwork, WorkRate, Stamina, Strength, Aggression},
                        {Finishing, Dribbling, OffTheBall, Flair},
                        {}},
    /* CentralMid */ {{Passing, Decisions, Vision},
                      {Technique, Teamwork, WorkRate, Stamina, LongShots},
                      {Heading, Jumping},
                      {}},
    /* Wide */ {{Crossing, Dribbling, Pace},
                {Technique, Flair, OffTheBall, Stamina, Agility},
                {Tackling, Heading, Strength, Positioning, Jumping},
                {}},
    /* AttackingMid */ {{Passing, Vision, Technique, Flair, Dribbling},
                        {LongShots, OffTheBall, Decisions, SetPieces},
                        {Tackling, Heading, Strength, Positioning, Jumping, Aggression},
                        {}},
    /* Striker */ {{Finishing, OffTheBall},
                   {Dribbling, Heading, Jumping, Pace, Strength, LongShots, Technique, Penalties, Flair},
                   {Tackling, Positioning, Crossing, Stamina},
                   {}},
}};

std::array<double, AttributeCount> leanOffsets(Group g)
{
    std::array<double, AttributeCount> out;
    out.fill(-0.3);
    const Lean &lean = kLeans[size_t(g)];
    for (int i : lean.key)
        out[size_t(i)] = 4.5;
    for (int i : lean.good)
        out[size_t(i)] = 2.0;
    for (int i : lean.weak)
        out[size_t(i)] = -2.5;
    for (int i : lean.poor)
        out[size_t(i)] = -5.0;
    return out;
}

// Position indices: GK SW DL DC DR DM ML MC MR FL AM FR ST WL WR.
struct Role
{
    int position;
    Group group;
    int share;   // per cent of the players
};
constexpr std::array<Role, 15> kRoles{{
    {0, Keeper, 9}, {1, CentreBack, 1}, {3, CentreBack, 18}, {2, FullBack, 7}, {4, FullBack, 7},
    {13, FullBack, 2}, {14, FullBack, 2}, {5, DefensiveMid, 8}, {7, CentralMid, 14}, {6, Wide, 4},
    {8, Wide, 4}, {9, Wide, 4}, {11, Wide, 4}, {10, AttackingMid, 6}, {12, Striker, 10}}};

// The positions next to each position, where a player is often useful too.
const std::array<std::vector<int>, 15> kNeighbours{{
    {},               // GK
    {3, 5},           // SW
    {3, 13, 6},       // DL
    {1, 2, 4, 5},     // DC
    {3, 14, 8},       // DR
    {3, 7, 1},        // DM
    {13, 7, 9, 2},    // ML
    {5, 10, 6, 8},    // MC
    {14, 7, 11, 4},   // MR
    {6, 10, 12, 13},  // FL
    {7, 9, 11, 12},   // AM
    {8, 10, 12, 14},  // FR
    {10, 9, 11},      // ST
    {2, 6, 9},        // WL
    {4, 8, 11},       // WR
}};
bool leftSide(int p) { return p == 2 || p == 6 || p == 9 || p == 13; }
bool rightSide(int p) { return p == 4 || p == 8 || p == 11 || p == 14; }

// What the scale shows for every raw byte (index raw + 128) of one CA: non-decreasing in the
// byte, so a shown value is reached by one run of bytes.
using ScaleRow = std::array<qint8, 256>;
ScaleRow scaleRow(int ca)
{
    ScaleRow row;
    for (int k = 0; k < 256; ++k)
        row[size_t(k)] = scaleAttribute(qint8(k - 128), quint16(ca));
    return row;
}

// The run of byte indices that shows `shown` in `row`, or the nearest single index when no byte
// shows it.
struct ByteRun
{
    quint8 first = 0, last = 0;
};
ByteRun runOf(const ScaleRow &row, int shown)
{
    const auto lo = std::lower_bound(row.begin(), row.end(), shown);
    const auto hi = std::upper_bound(row.begin(), row.end(), shown);
    int k = 0;
    if (lo != hi)
        return {quint8(lo - row.begin()), quint8(hi - row.begin() - 1)};
    if (lo == row.end())
        k = 255;
    else if (lo == row.begin())
        k = 0;
    else
        k = shown - *(lo - 1) <= *lo - shown ? int(lo - row.begin()) - 1 : int(lo - row.begin());
    return {quint8(k), quint8(k)};
}

// The runs for every CA of 0..200 and every shown value of kLowest..kHighest, which covers all
// the scale gives there (-1 to 32): a value beyond is answered by the nearest end.
constexpr int kLowest = -4, kHighest = 36;
using RunTable = std::vector<std::array<ByteRun, kHighest - kLowest + 1>>;
const RunTable &runTable()
{
    static const RunTable table = [] {
        RunTable t(201);
        for (int ca = 0; ca <= 200; ++ca) {
            const ScaleRow row = scaleRow(ca);
            for (int v = kLowest; v <= kHighest; ++v)
                t[size_t(ca)][size_t(v - kLowest)] = runOf(row, v);
        }
        return t;
    }();
    return table;
}

int roundRandomly(double v, Rng &rng)
{
    const double f = std::floor(v);
    return int(f) + (rng.unit() < v - f ? 1 : 0);
}

int caOf(const Player &p) { return int(p.block[59]) | int(p.block[60]) << 8; }
int paOf(const Player &p) { return int(p.block[61]) | int(p.block[62]) << 8; }

// The highest shown value a scaled attribute aims at: a world-class player may pass 20 a little.
int scaledCeiling(int ca) { return ca >= 170 ? 22 : 20; }

void encode(Player &p, int i, int shown, int ca, Rng &rng)
{
    if (isScaledAttribute(i))
        p.attribute(i, rawForShown(std::clamp(shown, 1, scaledCeiling(ca)), ca, rng));
    else
        p.attribute(i, quint8(std::clamp(shown, 1, 20)));
}

} // namespace

bool isScaledAttribute(int i) { return i >= 0 && i < AttributeCount && kScaledAttributes[size_t(i)]; }

int shownAttribute(const Player &player, int i)
{
    const qint8 raw = qint8(player.block[8 + size_t(i)]);
    return isScaledAttribute(i) ? scaleAttribute(raw, quint16(caOf(player))) : raw;
}

quint8 rawForShown(int shown, int ca, Rng &rng)
{
    const ByteRun run = ca >= 0 && ca <= 200
        ? runTable()[size_t(ca)][size_t(std::clamp(shown, kLowest, kHighest) - kLowest)]
        : runOf(scaleRow(ca), shown);
    return quint8(qint8(rng.range(run.first, run.last) - 128));
}

std::array<quint8, 8> makePersonality(Rng &rng)
{
    // One trait of character colours all eight a little.
    const double character = rng.bell();
    std::array<quint8, 8> v{};
    for (auto &r : v)
        r = quint8(std::clamp(int(std::lround(11.0 + 1.5 * character + 3.2 * rng.bell())), 1, 20));
    return v;
}

Player makePlayer(Rng &rng, int age)
{
    Player p;

    // Potential first, skewed towards the lower half as in a world of many squad players; young
    // players are well below it, players past 30 fall away from it.
    const double u = (rng.unit() + rng.unit() + rng.unit()) / 3.0;
    int potential = 55 + int(std::lround(145.0 * std::pow(u, 1.3)));
    if (age < 24)
        potential += rng.range(0, (24 - age) * 2);
    potential = std::min(potential, 200);
    const double grown = age < 23 ? std::clamp(0.55 + 0.45 * (age - 16) / 7.0, 0.45, 1.0)
                       : age <= 30 ? 1.0 : 1.0 - 0.035 * (age - 30);
    const int ca = std::clamp(int(std::lround(potential * grown)) - rng.range(0, 6), 40, 190);
    const int pa = std::clamp(potential, ca, 200);
    p.ca(quint16(ca)).pa(quint16(pa));

    int roll = rng.range(0, 99);
    const Role *role = &kRoles.front();
    for (const Role &r : kRoles) {
        if (roll < r.share) {
            role = &r;
            break;
        }
        roll -= r.share;
    }
    const bool keeper = role->group == Keeper;

    // Shown values: the player's level from CA, the role's lean, and spread.
    const double level = 2.5 + 0.065 * ca;
    const std::array<double, AttributeCount> lean = leanOffsets(role->group);
    std::array<double, AttributeCount> v{};
    for (int i = 0; i < AttributeCount; ++i)
        v[size_t(i)] = level + lean[size_t(i)] + 1.6 * rng.bell();
    if (!keeper)
        for (int i : kKeeping)
            v[size_t(i)] = 1 + rng.range(0, 3) + (rng.chance(0.1) ? rng.range(1, 4) : 0);
    v[Consistency] = 7.0 + 0.035 * ca + 2.5 * rng.bell();
    v[ImportantMatches] = 7.0 + 0.035 * ca + 3.0 * rng.bell();
    v[InjuryProneness] = 7.0 + 3.5 * rng.bell();
    v[Versatility] = 10.0 + 3.5 * rng.bell();
    v[Leadership] = 5.0 + 0.3 * (age - 16) + 0.02 * ca + 3.0 * rng.bell()
                    + (keeper || role->group == CentreBack ? 1.5 : 0.0);
    v[Aggression] += 2.5 * rng.bell();
    if (age > 29) {
        v[Pace] -= 0.5 * (age - 29);
        v[Agility] -= 0.4 * (age - 29);
        v[Stamina] -= 0.35 * (age - 29);
        v[Jumping] -= 0.3 * (age - 29);
    }
    if (age < 20)
        v[Strength] -= 0.7 * (20 - age);
    for (int i : {Decisions, Positioning, Vision, Teamwork})
        v[size_t(i)] += 0.1 * (age - 24);
    for (int i = 0; i < AttributeCount; ++i)
        encode(p, i, int(std::lround(v[size_t(i)])), ca, rng);

    // Positions: 20 where the player plays, some good beside it, little elsewhere.
    std::array<quint8, 15> pos{};
    pos.fill(1);
    const int main = role->position;
    if (!keeper) {
        for (int i = 1; i < 15; ++i)
            pos[size_t(i)] = quint8(rng.range(1, 6));
        const std::vector<int> &near = kNeighbours[size_t(main)];
        for (int n : near)
            pos[size_t(n)] = quint8(rng.range(7, 13));
        if (rng.chance(0.4)) {
            auto &r = pos[size_t(rng.pick(near))];
            r = std::max<quint8>(r, quint8(rng.range(15, 19)));
        }
        if (rng.chance(0.15)) {
            auto &r = pos[size_t(rng.pick(near))];
            r = std::max<quint8>(r, quint8(rng.range(15, 20)));
        }
        if (rng.chance(0.05)) {   // a utility player, good far from his place too
            auto &r = pos[size_t(rng.range(1, 14))];
            r = std::max<quint8>(r, quint8(rng.range(15, 18)));
        }
    }
    pos[size_t(main)] = 20;
    p.positions(pos);

    // Feet: a fifth to a quarter are left-footed, most of them on the left; few use both well.
    const double leftShare = leftSide(main) ? 0.72 : rightSide(main) ? 0.06 : 0.2;
    const quint8 strong = quint8(rng.chance(0.6) ? 20 : rng.range(16, 19));
    const double w = rng.unit();
    const int weak = w < 0.25 ? rng.range(1, 5) : w < 0.65 ? rng.range(6, 10) : w < 0.92 ? rng.range(11, 15)
                                                                                       : rng.range(16, 20);
    const quint8 weakFoot = quint8(std::min<int>(weak, strong));
    if (rng.chance(leftShare))
        p.feet(strong, weakFoot);
    else
        p.feet(weakFoot, strong);
    return p;
}

void agePlayer(Player &player, int age, Rng &rng)
{
    const int ca = caOf(player), pa = paOf(player);
    int dCa = 0;
    if (age <= 23)
        dCa = rng.range(0, std::max(0, std::min(25, (pa - ca) * 2 / 3)));
    else if (age <= 29)
        dCa = rng.range(-3, std::max(-3, std::min(6, pa - ca)));
    else
        dCa = -rng.range(0, age >= 33 ? 12 : 6);
    const int newCa = std::clamp(ca + dCa, 1, 200);
    int newPa = pa;
    if (age <= 21 && rng.chance(0.5))
        newPa += rng.range(-10, 10);
    else if (age >= 30)
        newPa -= rng.range(0, 5);
    newPa = std::clamp(std::max(newPa, newCa), 1, 200);

    // What the table shows now, moved by the change of level; goalkeeping of outfield players
    // and the hidden attributes stay about where they are.
    const bool keeper = player.block[42] >= 15;
    std::array<int, AttributeCount> shown{};
    for (int i = 0; i < AttributeCount; ++i)
        shown[size_t(i)] = shownAttribute(player, i);
    const double step = 0.065 * (newCa - ca);
    player.ca(quint16(newCa)).pa(quint16(newPa));
    for (int i = 0; i < AttributeCount; ++i) {
        double target = shown[size_t(i)];
        if (isHidden(i)) {
            if (rng.chance(0.15))
                target += rng.range(-1, 1);
        } else if (!isKeeping(i) || keeper) {
            target += step + (rng.chance(0.35) ? rng.range(-1, 1) : 0);
            if (age > 30 && (i == Pace || i == Agility || i == Stamina) && rng.chance(0.5))
                target -= 1;
        }
        encode(player, i, roundRandomly(target, rng), newCa, rng);
    }
    if (age <= 24 && rng.chance(0.25)) {
        const int p = rng.range(1, 14);
        if (!keeper && player.block[42 + size_t(p)] < 20)
            player.position(p, quint8(player.block[42 + size_t(p)] + 1));
    }
}

} // namespace kestrel::savegen
