/*
 * Checks end to end that both clients put the caller's headers on the wire as given. The raw peer
 * answers with the request's own head as the response body, so what each client really sent can be
 * read from the body it gets back.
 */
#include "platform/http/curl_handles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/http/bulk_transfer.h"
#include "platform/http/http_client.h"
#include "support/raw_peer.h"

namespace kavrilo::platform {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Answers every request with its own head, as the peer received it.
void EchoRequestHead(int fd, const std::atomic<bool>& stopping) {
  std::string head;
  char buf[4096];
  // A head may come in several reads, so they are gathered until the blank line that ends it.
  while (head.find("\r\n\r\n") == std::string::npos &&
         testing::RawPeer::WaitReadable(fd, stopping)) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
  testing::RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                    std::to_string(head.size()) + "\r\n\r\n" + head);
}

// The peer sees the caller's headers as given, an empty value included, and
// none of those libcurl would add on its own.
TEST(HeaderList, ClientsSendTheCallersHeadersAsGiven) {
  testing::RawPeer peer(&EchoRequestHead);
  const HttpHeaders given = {{"X-Given", "v"}, {"X-Empty", ""}};

  const struct {
    const char* name;
    std::function<std::string()> seen;
  } clients[] = {
      {"HttpClient",
       [&] {
         auto [response, err] =
             HttpClient({.timeout = 10s}).Do({.url = peer.url("/seen"), .headers = given});
         // An error's text takes the place of the body, so a failed exchange shows its cause in
         // the mismatch.
         return err ? err.message() : response.body;
       }},
      {"BulkClient",
       [&] {
         auto [response, err] = BulkClient(10s).Do(
             {.url = peer.url("/seen"), .headers = given, .keepBodyLimit = 4096});
         return err ? err.message() : response.body;
       }},
  };
  for (const auto& client : clients) {
    // The leading line break ties a match to the start of a line, and the one right after the
    // colon shows that X-Empty arrived without a value.
    EXPECT_THAT(client.seen(), AllOf(HasSubstr("\r\nX-Given: v\r\n"), HasSubstr("\r\nX-Empty:\r\n"),
                                     Not(HasSubstr("Accept:")), Not(HasSubstr("Expect:"))))
        << client.name;
  }
}

}  // namespace
}  // namespace kavrilo::platform
