#include "platform/speedtest/bulk_transfer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/gofmt.h"
#include "platform/http/send_queue.h"
#include "platform/speedtest/transfer_loop.h"

namespace kavrilo::platform::speedtest {
namespace {

// The images test servers publish, smallest first.
constexpr std::array kImageSides = {350, 500, 750, 1000, 1500, 2000, 2500, 3000, 3500, 4000};
constexpr std::array<std::size_t, 5> kUploadSizes = {500'000, 1'000'000, 2'000'000, 4'000'000,
                                                     7'000'000};
// Larger than libcurl's 16 KiB default, so fast links cost fewer callbacks
// and system calls; much larger buffers fall out of the processor's cache and
// measured slower on loopback.
constexpr long kReceiveBuffer = 100 * 1024;
constexpr long kSendBuffer = 256 * 1024;

struct Phase;

struct Connection {
  CurlErrorBuffer errors;  // before the handle, so that it outlives it
  Phase* phase = nullptr;
  EasyHandle easy = NewEasyHandle();
  std::size_t step = 0;  // index into the size table of its next request
  std::string url;
  bool inLoop = false;
  // Upload body of the current transfer and how much of it went to libcurl.
  const char* body = nullptr;
  std::size_t bodySize = 0;
  std::size_t handed = 0;
};

// The state shared by the callbacks of one phase; all on one thread.
struct Phase {
  std::uint64_t bytes = 0;
  base::Error firstError;
  // When the link first carried the phase's data: its first body bytes in,
  // or its first body bytes handed out. Connecting and sending the requests
  // come before and are no transfer; the first piece received arrived
  // before its own time was taken, so it is left out of the count.
  std::optional<Clock::time_point> firstData;
  std::uint64_t bytesBeforeClock = 0;
  // The live rate for the display: what was received or handed out so far
  // (upload bytes still in buffers included), told every half second.
  std::function<void(double)> onSpeed;
  std::uint64_t shownBytes = 0;
  Clock::time_point nextShown{};

  void show(std::size_t n) {
    shownBytes += n;
    if (!onSpeed || !firstData) return;
    const auto now = Clock::now();
    if (now < nextShown) return;
    nextShown = now + std::chrono::milliseconds(500);
    const double seconds = std::chrono::duration<double>(now - *firstData).count();
    if (seconds > 0) onSpeed(static_cast<double>(shownBytes) * 8 / 1e6 / seconds);
  }
  // The open sockets of the phase's connections, where they are watched.
  // libcurl does not tell which socket a transfer uses while it runs, and a
  // connection may pass from one transfer to another.
  std::set<curl_socket_t> sockets;

  static int onSocket(void* self, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Phase*>(self)->sockets.insert(socket);
    return CURL_SOCKOPT_OK;
  }
  static int onClose(void* self, curl_socket_t socket) {
    static_cast<Phase*>(self)->sockets.erase(socket);
    CloseSocket(socket);
    return 0;
  }
  // Watches the sockets of the connections `handle` opens.
  void watchSockets(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &Phase::onSocket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &Phase::onClose);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
  }
  // What the watched connections hold unsent or unacknowledged, together.
  std::uint64_t unacknowledged() const {
    std::uint64_t held = 0;
    for (curl_socket_t socket : sockets) held += UnacknowledgedSendBytes(socket).value_or(0);
    return held;
  }

  static size_t countBody(char*, size_t size, size_t count, void* self) {
    const std::size_t n = size * count;
    auto& phase = *static_cast<Phase*>(self);
    if (!phase.firstData && n > 0) {
      phase.firstData = Clock::now();
      phase.bytesBeforeClock = n;
    }
    phase.bytes += n;
    phase.show(n);
    return n;
  }

  void fail(const std::string& url, const std::string& cause) {
    if (!firstError) firstError = base::Error(base::gofmt::sprintf("%q: %s", url, cause));
  }
};

size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t readBody(char* buffer, size_t size, size_t count, void* self) {
  auto& c = *static_cast<Connection*>(self);
  const std::size_t n = std::min(size * count, c.bodySize - c.handed);
  if (n > 0 && !c.phase->firstData) c.phase->firstData = Clock::now();
  std::memcpy(buffer, c.body + c.handed, n);
  c.phase->show(n);
  c.handed += n;
  return n;
}

// How long libcurl's own time-out outlasts the phase; it only guards a loop
// that stopped turning.
constexpr auto kTransferSlack = std::chrono::seconds(1);

// Runs the phase: `arm` points a connection at its next request, `settle`
// counts what a transfer carried that no callback counted, once it ended; its
// flag is false for a transfer that failed.
template <class Arm, class Settle>
BulkCount runPhase(const BulkOptions& options, Phase& phase, Arm arm, Settle settle) {
  phase.onSpeed = options.onSpeed;
  const auto start = Clock::now();
  const auto deadline = start + options.duration;
  // Made before the loop, so that on every way out the loop lets go of their
  // handles before they close.
  std::vector<std::unique_ptr<Connection>> connections;
  TransferLoop loop;
  if (!loop.valid()) phase.fail("", "cannot start a transfer");
  const auto launch = [&](Connection& c) {
    arm(c);
    // libcurl counts a time-out from each transfer's own start. Its own
    // time-out comes a little after the phase's end, so the phase's end, not
    // a transfer timing out at that same moment, cuts what is under way: a
    // transfer cut there is the phase ending, never a failure.
    SetDeadline(c.easy.get(), deadline + kTransferSlack);
    c.inLoop = loop.Add(c.easy.get());
    if (!c.inLoop) phase.fail(c.url, "cannot start a transfer");
  };
  for (int i = 0; i < std::max(options.connections, 1) && loop.valid(); ++i) {
    auto& c = *connections.emplace_back(std::make_unique<Connection>());
    if (c.easy.get() == nullptr) {
      phase.fail("", "cannot start a transfer");
      continue;
    }
    PrepareRequest(c.easy.get(), options.userAgent, c.errors);
    curl_easy_setopt(c.easy.get(), CURLOPT_PRIVATE, &c);
    c.phase = &phase;
    launch(c);
  }

  while (auto done = loop.Next(deadline)) {
    Connection* c = nullptr;
    curl_easy_getinfo(done->easy, CURLINFO_PRIVATE, &c);
    c->inLoop = false;
    settle(*c, done->result == CURLE_OK);
    if (done->result != CURLE_OK) {
      phase.fail(c->url, TransferCause(done->result, c->errors));
      continue;
    }
    launch(*c);
  }
  const auto end = Clock::now();
  const std::uint64_t held = phase.unacknowledged();
  for (auto& c : connections) {
    if (!c->inLoop) continue;
    settle(*c, true);
    loop.Remove(c->easy.get());
  }
  // What the transfers sent may still sit in the kernel's send queues,
  // unsent or unacknowledged (seconds of it on a slow uplink): only what the
  // peers' TCP acknowledged counts. The queues may also hold request
  // headers, so this errs by those few bytes on the low side.
  phase.bytes -= std::min(phase.bytes, held);
  // A phase whose whole body came in its first piece keeps the plain
  // figure: there is nothing after its clock to count.
  if (phase.firstData && phase.bytes > phase.bytesBeforeClock) {
    return {phase.bytes - phase.bytesBeforeClock, end - *phase.firstData, phase.firstError};
  }
  return {phase.bytes, end - start, phase.firstError};
}

}  // namespace

BulkCount DownloadFor(const std::string& directoryURL, const BulkOptions& options) {
  Phase phase;
  const auto arm = [&](Connection& c) {
    const int side = kImageSides[std::min(c.step++, kImageSides.size() - 1)];
    c.url = base::gofmt::sprintf("%srandom%dx%d.jpg?x=%s", directoryURL, side, side, CacheBuster());
    CURL* h = c.easy.get();
    curl_easy_setopt(h, CURLOPT_URL, c.url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Phase::countBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &phase);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  };
  // The write callback has counted every byte already.
  const auto settle = [](Connection&, bool) {};
  return runPhase(options, phase, arm, settle);
}

BulkCount UploadFor(const std::string& uploadURL, const BulkOptions& options) {
  // One body for every request: the traditional form field, then filler.
  std::string payload(kUploadSizes.back(), 'K');
  payload.replace(0, 9, "content1=");
  HeaderList headers;
  headers.Add("Expect:");
  headers.Add("Content-Type: application/x-www-form-urlencoded");

  Phase phase;
  const auto arm = [&](Connection& c) {
    c.body = payload.data();
    c.bodySize = kUploadSizes[std::min(c.step++, kUploadSizes.size() - 1)];
    c.handed = 0;
    c.url = uploadURL + "?x=" + CacheBuster();
    CURL* h = c.easy.get();
    curl_easy_setopt(h, CURLOPT_URL, c.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // A known size makes libcurl send a Content-Length; test servers refuse
    // chunked bodies.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(c.bodySize));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &readBody);
    curl_easy_setopt(h, CURLOPT_READDATA, &c);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discardBody);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kSendBuffer);
    phase.watchSockets(h);
  };
  // A body the server refused does not count. What the read callback handed
  // over may still sit in libcurl's buffer when the phase ends; libcurl's own
  // count of bytes sent says what left. Before a transfer has begun that
  // count may still be the previous one's, so the smaller of the two is right
  // in every case.
  const auto settle = [&](Connection& c, bool countable) {
    if (!countable) return;
    curl_off_t sent = 0;
    curl_easy_getinfo(c.easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
    phase.bytes += std::min<std::uint64_t>(
        c.handed, static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0)));
  };
  return runPhase(options, phase, arm, settle);
}

}  // namespace kavrilo::platform::speedtest
