#pragma once

namespace kavrilo::app {

// The window's executable, installed beside `kavrilo`.
inline constexpr char kWindowExecutable[] = "kavrilo-window";

// Hands the process over to the window executable in the directory of the
// running one, with the same arguments. Returns only when that fails, after
// writing the reason on standard error; the result is the exit status.
int StartWindowExecutable(int argc, char** argv);

}  // namespace kavrilo::app
