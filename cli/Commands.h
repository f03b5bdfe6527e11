#pragma once

#include "Command.h"

#include "lineup/Lineup.h"

// kestrel-cli's commands, each declared in its own file (main.cpp lists them in one table).
namespace kestrel::cli {

Command walkCommand();       // WalkCommand.cpp
Command playersCommand();    // PlayersCommand.cpp
Command fieldsCommand();     // FieldsCommand.cpp
Command progressCommand();   // ProgressCommand.cpp
Command similarCommand();    // SimilarCommand.cpp
Command lineupCommand();     // LineupCommand.cpp
Command clubsCommand();      // ClubsCommand.cpp
Command historyCommand();    // HistoryCommand.cpp

// --formation as lineup and clubs take it (LineupCommand.cpp), and its value: the formation given,
// else the first (4-4-2); throws UsageError on one that is not a formation.
Option formationOption();
lineup::Formation formationOf(const Invocation &invocation);

} // namespace kestrel::cli
