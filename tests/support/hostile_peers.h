#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace kavrilo::testing {

// Handlers for peers that misbehave, to test the limits of whatever reads
// their answers. Register them on a LoopbackServer before Start().

// Answers 200 with head + `count` copies of `unit` + tail, announced by
// Content-Length and generated while it is sent, so an 87 MB body costs the
// server nothing.
httplib::Server::Handler LargeBody(std::string head, std::string unit, std::size_t count,
                                   std::string tail, std::string contentType);

// Answers 200 with Content-Encoding: gzip and about `inflatedMiB` KiB of gzip
// that inflates to `inflatedMiB` MiB of zero bytes (a valid stream, trailer
// included).
httplib::Server::Handler GzipBomb(std::size_t inflatedMiB, std::string contentType);

// Holds answers back until this object goes away.
// Declare it after the server, so it is destroyed (and lets the stalled
// handlers finish) before the server stops.
class BodyStall {
 public:
  BodyStall() = default;
  BodyStall(const BodyStall&) = delete;
  BodyStall& operator=(const BodyStall&) = delete;
  ~BodyStall() { *released_ = true; }

  // An answer with this status whose Content-Length promises more than
  // `first`.
  httplib::Server::Handler Answer(int status, std::string first, std::string contentType) const;

  // No answer at all: not even a status line.
  httplib::Server::Handler Silence() const;

 private:
  std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kavrilo::testing
