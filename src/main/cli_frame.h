#pragma once

#include <CLI/CLI.hpp>

namespace kavrilo::app {

// The parser's own words in the help ("Usage:", "OPTIONS", the help flag's
// description, the group titles) in Portuguese like the rest of the tool.
// Call before adding options and commands: they take the frame from it.
void UsePortugueseFrame(CLI::App& app);

// Files the command groups under their Portuguese title; call after adding
// the commands.
void NameCommandGroups(CLI::App& app);

}  // namespace kavrilo::app
