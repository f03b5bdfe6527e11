#pragma once

#include "Random.h"
#include "SaveGen.h"

// The footballing side of a synthetic player: ability, attributes, position and foot ratings and
// personality, all as a real save shows them (1 to 20 in the table), following the player's CA
// and role.
namespace kestrel::savegen {

// The value the table shows for attribute `i` (0..33) of a player block: the attribute scale of
// the CA for the sixteen scaled attributes, the byte as stored for the others.
int shownAttribute(const Player &player, int i);
bool isScaledAttribute(int i);

// The raw byte that the table shows as `shown` for a player of this CA: one of the bytes that
// give exactly that value (picked by `rng`), or the nearest the scale reaches.
quint8 rawForShown(int shown, int ca, Rng &rng);

// A player of `age` at the game date: CA and PA (young players far below their potential), a
// role (keeper, centre-back, full-back, defensive, central or wide midfielder, attacking
// midfielder, striker) whose attributes lead and whose positions follow, and the feet.
Player makePlayer(Rng &rng, int age);

// Eight personality ratings of 1 to 20, most of them middling.
std::array<quint8, 8> makePersonality(Rng &rng);

// One season of a player who is `age` at its end: CA and PA move with age, and every attribute
// moves with them in what the table shows (the scaled ones re-encoded for the new CA), so the
// later save shows the same kind of values as the earlier one.
void agePlayer(Player &player, int age, Rng &rng);

} // namespace kestrel::savegen
