/*
 * Measures the response time of several servers side by side, with one Prober and one curl handle
 * for each URL. ProbeLatency starts a request on every usable handle, then takes finished
 * transfers from the TransferLoop, checks the answer, records its time and sends the same handle
 * out again until it has enough samples. A failure ends only the probe it belongs to. MeanLatency
 * and Jitter reduce the collected samples to single figures.
 */
#include "platform/speedtest/latency_probe.h"

#include <algorithm>
#include <memory>

#include "base/gofmt.h"
#include "platform/speedtest/transfer_loop.h"

namespace kavrilo::platform::speedtest {
namespace {

constexpr std::string_view kExpectedBody = "test=test";
// latency.txt is a few bytes; anything much longer is not that file.
constexpr std::size_t kMaxBody = 64 * 1024;

struct Prober {
  std::string baseURL;
  CurlErrorBuffer errors;  // before the handle, so that it outlives it
  EasyHandle easy = NewEasyHandle();
  std::string head;  // the first bytes of the current answer
  std::size_t bodyBytes = 0;
  int answered = 0;
  LatencySamples result;

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto& p = *static_cast<Prober*>(self);
    const std::size_t n = size * count;
    // Counts across all chunks of one answer: exactly 64 KiB is accepted, one byte more aborts the
    // transfer.
    p.bodyBytes += n;
    if (p.bodyBytes > kMaxBody) return CURL_WRITEFUNC_ERROR;
    if (p.head.size() < kExpectedBody.size()) {
      // An answer may arrive in pieces, so the 9 bytes to compare are gathered over several calls.
      // Chunks of 4 and 20 bytes add 4 and then 5; the rest is counted but not kept.
      p.head.append(data, std::min(n, kExpectedBody.size() - p.head.size()));
    }
    return n;
  }

  void fail(const std::string& cause) {
    result.error = base::Error(base::gofmt::sprintf("Get %q: %s", baseURL, cause));
  }

  // Points the handle at a fresh latency.txt request.
  void arm(const LatencyProbeOptions& options) {
    // Without this reset the previous answer's first bytes would pass for the new one's, and the
    // byte count would add up over requests.
    head.clear();
    bodyBytes = 0;
    const std::string url = baseURL + "?x=" + CacheBuster();
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    SetDeadline(easy.get(), std::min(options.deadline, Clock::now() + options.requestTimeout));
  }
};

base::Duration sampleOf(CURL* easy) {
  curl_off_t sent = 0;
  curl_off_t firstByte = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sent);
  curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
  // Both times count in microseconds from the start of the transfer: 30000 and 42000 give a sample
  // of 12 ms. A negative difference becomes 0.
  return std::chrono::microseconds(std::max<curl_off_t>(firstByte - sent, 0));
}

}  // namespace

std::vector<LatencySamples> ProbeLatency(const std::vector<std::string>& latencyURLs,
                                         const LatencyProbeOptions& given) {
  LatencyProbeOptions options = given;
  options.samples = std::max(options.samples, 1);
  std::vector<std::unique_ptr<Prober>> probers;
  // Declared after the probers, so it is destroyed before the handles added to it.
  TransferLoop loop;
  for (const std::string& url : latencyURLs) {
    // Each Prober has its own allocation because libcurl holds its address, which must stay the
    // same while the vector grows.
    auto& p = *probers.emplace_back(std::make_unique<Prober>());
    p.baseURL = url;
    if (p.easy.get() == nullptr || !loop.valid()) {
      p.fail("cannot start a transfer");
      continue;
    }
    PrepareRequest(p.easy.get(), options.userAgent, p.errors);
    curl_easy_setopt(p.easy.get(), CURLOPT_WRITEFUNCTION, &Prober::onBody);
    curl_easy_setopt(p.easy.get(), CURLOPT_WRITEDATA, &p);
    curl_easy_setopt(p.easy.get(), CURLOPT_PRIVATE, &p);
    p.arm(options);
    if (!loop.Add(p.easy.get())) p.fail("cannot start a transfer");
  }

  while (auto done = loop.Next(options.deadline)) {
    Prober* p = nullptr;
    // Brings back the Prober stored with CURLOPT_PRIVATE, which ties a finished handle to its
    // state.
    curl_easy_getinfo(done->easy, CURLINFO_PRIVATE, &p);
    if (done->result != CURLE_OK) {
      p->fail(TransferCause(done->result, p->errors));
      // Not adding the handle again is what ends this URL's probe; the others go on.
      continue;
    }
    if (p->head != kExpectedBody) {
      p->fail("answer is not a latency file");
      continue;
    }
    // With 1 warm-up and 3 samples, the first answer is dropped and the next three are recorded,
    // four requests in all.
    if (p->answered++ >= options.warmUps) p->result.samples.push_back(sampleOf(done->easy));
    if (static_cast<int>(p->result.samples.size()) >= options.samples) continue;
    p->arm(options);
    if (!loop.Add(done->easy)) p->fail("cannot start a transfer");
  }
  for (auto& p : probers) {
    const bool unfinished = static_cast<int>(p->result.samples.size()) < options.samples;
    // An error recorded earlier is kept, since it tells more than the missing samples do.
    if (unfinished && !p->result.error) p->fail("no answer before the deadline");
  }

  std::vector<LatencySamples> out;
  for (auto& p : probers) out.push_back(std::move(p->result));
  return out;
}

base::Duration MeanLatency(const std::vector<base::Duration>& samples) {
  // Avoids a division by zero.
  if (samples.empty()) return {};
  base::Duration sum{};
  for (base::Duration s : samples) sum += s;
  return sum / static_cast<base::Duration::rep>(samples.size());
}

base::Duration Jitter(const std::vector<base::Duration>& samples) {
  if (samples.size() < 2) return {};
  base::Duration sum{};
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // The larger value comes first, so each step counts as positive: 10, 14 and 12 ms give 4 and
    // 2, and over two steps a jitter of 3 ms.
    sum += samples[i] > samples[i - 1] ? samples[i] - samples[i - 1] : samples[i - 1] - samples[i];
  }
  return sum / static_cast<base::Duration::rep>(samples.size() - 1);
}

}  // namespace kavrilo::platform::speedtest
