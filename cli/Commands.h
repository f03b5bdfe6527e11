#pragma once

#include <QStringList>

// kestrel-cli's sub-commands. Each takes the arguments after its name and returns the exit code:
// 0 success, 1 the load did not complete, 2 usage, filter or write errors, or a file that
// cannot be opened.
int runWalk(const QStringList &args);
int runPlayers(const QStringList &args);
int runProgress(const QStringList &args);   // ProgressCommand.cpp
