#pragma once

#include <string>

namespace kavrilo::app {

// The texts of `kavrilo --help`, `kavrilo help` and `kavrilo help <command>`
// beyond the option lists that the parser writes itself, in one place so the
// manual page can say the same.

// The steps table: number, name, typical time, whether it reaches the network.
std::string StepsHelp();
// The environment variables with their defaults.
std::string SettingsHelp();
// The exit statuses of every command.
std::string ExitStatusHelp();

// The text after the option list of each level.
std::string MainHelpFooter();
std::string RunHelpFooter();
std::string AnalyzeHelpFooter();
std::string RenderHelpFooter();
std::string UpdateHelpFooter();

// What the window's launcher adds when there is no display to open it on.
std::string NoDisplayHint();

}  // namespace kavrilo::app
