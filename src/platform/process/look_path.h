#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace kavrilo::platform {

// Finds an executable the way the command search path is walked.
//
// A name containing '/' is checked as given. Otherwise each element of PATH is
// tried in order, an empty element standing for the current directory; an
// unset or empty PATH finds nothing. Only a regular file (after following
// links) with at least one execute bit counts, so a directory named "ping" is
// not the command.
//
// Errors, worded as the system's tools word them:
//   exec: "ping": executable file not found in $PATH
//   exec: "./x": stat ./x: no such file or directory   (name with '/')
//   exec: "./x": permission denied                     (name with '/', not executable)
// A match reached through a relative PATH element (such as the empty one) is
// returned as the value but together with the error
//   exec: "ping": cannot run executable found relative to current directory
// so that whatever sits in the working directory is never run by accident.
//
// Safe to call from any thread as long as nobody changes PATH meanwhile.
base::Outcome<std::string> LookPath(std::string_view name);

}  // namespace kavrilo::platform
