#pragma once

#include <QStringList>

// kestrel-cli's commands. Each takes the arguments after its name and returns the exit code of
// the one table in CliSupport.h: 0 success, 1 the file could not be read or is not a complete
// save, 2 usage error, 3 the output could not be written.
int runWalk(const QStringList &args);
int runPlayers(const QStringList &args);
int runFields(const QStringList &args);
int runProgress(const QStringList &args);   // ProgressCommand.cpp
int runSimilar(const QStringList &args);    // SimilarCommand.cpp
int runLineup(const QStringList &args);     // LineupCommand.cpp
int runClubs(const QStringList &args);      // ClubsCommand.cpp
