#pragma once

#include <cstddef>
#include <string_view>

namespace kavrilo::platform {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// the first file or socket the process opens can never become its standard
// input, output or error. Call first thing in main, before anything opens a
// descriptor.
void KeepStandardDescriptorsOpen();

// Ignores SIGPIPE: a reader that went away (`kavrilo run | head -1`) shows up
// as EPIPE on the write instead of ending the process wherever it stands.
// Children get the default disposition back when they start.
void IgnoreBrokenPipes();

// How a write to standard output ended.
enum class OutputState {
  kWritten,
  kClosed,  // the reader went away (EPIPE): nobody is reading any more
  kFailed   // any other error (a full disk, an I/O error)
};

// Writes all of `data` to descriptor 1, resuming after interrupted and short
// writes. On kFailed, `err` (when given) receives the errno value.
OutputState WriteStandardOutput(std::string_view data, int* err = nullptr);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

// The width of the terminal on standard error, or 0 when unknown.
std::size_t StandardErrorColumns();

}  // namespace kavrilo::platform
