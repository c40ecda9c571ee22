#pragma once

namespace kavrilo::app {

// What the window and the command line both do before any work: SIGINT and
// SIGTERM end the tool with every child's process group killed and pending
// files removed (the same end as platform::EndProcess), and HTTP is ready.
// Call once, early in main, before any thread starts.
void StartProcess();

}  // namespace kavrilo::app
