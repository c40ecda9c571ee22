#include "devserver/speedtest/speedtest_fake.h"

#include <httplib.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <stdexcept>

namespace kavrilo::devserver {
namespace {

// The image sizes test servers publish, by the N of random{N}x{N}.jpg.
const std::map<int, std::size_t> kImageSizes = {
    {350, 245388},   {500, 505544},    {750, 1118012},   {1000, 1986284},  {1500, 4468241},
    {2000, 7907740}, {2500, 12407926}, {3000, 17816816}, {3500, 24262167}, {4000, 31625365},
};

// A whole multiple of both chunk sizes below (4 and 64 pieces), so full pieces end exactly where
// the noise block wraps.
constexpr std::size_t kNoiseBytes = 1 << 20;
constexpr std::size_t kWriteChunk = 256 * 1024;
constexpr std::size_t kTrickleChunk = 16 * 1024;

std::string escapeXML(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns the string with its surrounding quotes. Bytes from 0x80 up, such as the UTF-8 of "São
// Paulo", pass through unchanged.
std::string quoteJSON(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Without the cast, a platform with signed char would see UTF-8 bytes as negative and escape
      // them as control characters.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// N of a path ending in randomNxN.jpg; 0 when the two sides differ.
int imageSide(const std::string& path) {
  // sscanf counts only the two numbers and does not report whether ".jpg" followed; the route's
  // pattern has already checked that. random350x350.jpg gives 350, random350x500.jpg gives 0,
  // which is no key of kImageSizes and so ends as a 404.
  int width = 0;
  int height = 0;
  const std::size_t at = path.rfind("/random");
  if (at == std::string::npos ||
      std::sscanf(path.c_str() + at, "/random%dx%d.jpg", &width, &height) != 2) {
    return 0;
  }
  return width == height ? width : 0;
}

// Great-circle distance by the haversine formula, from coordinates in degrees. Equal points give a
// = 0 and so 0 km.
double distanceKm(double lat1, double lon1, double lat2, double lon2) {
  const double rad = std::numbers::pi / 180;
  const double dLat = (lat2 - lat1) * rad;
  const double dLon = (lon2 - lon1) * rad;
  const double a =
      std::sin(dLat / 2) * std::sin(dLat / 2) +
      std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 6371 * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// Builds, configures, binds and starts one listener. The handler keeps a reference to `site`, so
// the site must stay at its address and outlive the listener.
std::unique_ptr<Listener> newListener(const SpeedtestFakeOptions& options, bool tls,
                                      const Site& site) {
  auto listener = tls ? std::make_unique<Listener>(options.certFile, options.keyFile)
                      : std::make_unique<Listener>();
  httplib::Server& server = listener->server();
  // Idle keep-alive connections hold up stop() until they time out, and a
  // measurement keeps its connections busy, so a short idle limit costs nothing.
  server.set_keep_alive_timeout(1);
  // httplib closes a connection after this many requests. A low limit would make a client
  // reconnect, and LatencyConnections would then count more than one port for it.
  server.set_keep_alive_max_count(1000000);
  // Hanging answers each hold a worker; leave room for the healthy ones.
  server.new_task_queue = [] { return new httplib::ThreadPool(24); };
  listener->Serve(
      [&site](const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader* reader) { return site.Serve(req, res, reader); });
  // Port 0 lets the system pick a free port; the URL methods read the chosen one back from the
  // listener.
  listener->Bind("127.0.0.1", 0);
  listener->Start();
  return listener;
}

}  // namespace

// The states must exist before the routes, because routeTestServer looks its state up and keeps a
// reference to it. They are held by pointer, so growing the vector does not move them.
SpeedtestFake::SpeedtestFake(SpeedtestFakeOptions options) : options_(std::move(options)) {
  for (std::size_t i = 0; i < options_.servers.size(); ++i) {
    states_.push_back(std::make_unique<ServerState>());
  }
  auto noise = std::make_shared<std::string>(kNoiseBytes, '\0');
  // The fixed seed gives the same download bytes on every run.
  std::mt19937 gen(7);
  for (char& c : *noise) c = static_cast<char>(gen());
  noise_ = std::move(noise);
  routeService(serviceSite_);
  // Sized once, before any reference is handed out: listeners and callers keep references to these
  // elements, which a later reallocation would leave dangling.
  testSites_.resize(options_.servers.size());
  for (std::size_t i = 0; i < options_.servers.size(); ++i) routeTestServer(testSites_[i], i);
}

SpeedtestFake::~SpeedtestFake() {
  // Comes first because a handler blocked in hang() returns only once stopping_ is set, and until
  // then it occupies a worker of the server being stopped.
  Release();
  if (service_) service_->Stop();
  for (auto& l : testServers_) l->Stop();
}

void SpeedtestFake::Release() {
  {
    // Setting the flag under the lock keeps a waiter from missing the wake-up between testing the
    // flag and going to sleep. The flag is never cleared, so a released fake does not hang again.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  released_.notify_all();
}

void SpeedtestFake::Start() {
  // One file without the other leaves the service on plain HTTP.
  const bool tls = !options_.certFile.empty() && !options_.keyFile.empty();
  service_ = newListener(options_, tls, serviceSite_);
  for (std::size_t i = 0; i < options_.servers.size(); ++i) {
    // Added in the order of options_.servers, so index i means the same server in the options,
    // states, sites and listeners.
    testServers_.push_back(newListener(options_, false, testSites_[i]));
  }
}

// Needs Start to have run, since the port comes from the listener.
std::string SpeedtestFake::ServiceURL() const {
  return std::string(service_->tls() ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(service_->port());
}

std::string SpeedtestFake::TestServerHost(std::size_t i) const {
  const std::string& listed = options_.servers.at(i).listedHost;
  // A listed host needs no listener, so this also works without Start. Otherwise at(i) throws
  // std::out_of_range until listener i exists.
  if (!listed.empty()) return listed;
  return "127.0.0.1:" + std::to_string(testServers_.at(i)->port());
}

std::string SpeedtestFake::TestServerURL(std::size_t i) const {
  return "http://" + TestServerHost(i) + "/speedtest/upload.php";
}

// An empty string is a replacement too: the optional then holds a value, and the answer has an
// empty body.
void SpeedtestFake::SetConfigBody(std::string body) {
  std::lock_guard lock(mu_);
  configBody_ = std::move(body);
}

void SpeedtestFake::SetListBody(std::string body) {
  std::lock_guard lock(mu_);
  listBody_ = std::move(body);
}

std::size_t SpeedtestFake::LatencyRequests(std::size_t server) {
  std::lock_guard lock(mu_);
  // Latency counts are plain members guarded by mu_, unlike the atomic upload and download
  // counters, which are read without it.
  return state(server).latencyRequests;
}

std::size_t SpeedtestFake::LatencyConnections(std::size_t server) {
  std::lock_guard lock(mu_);
  return state(server).latencyPorts.size();
}

std::string SpeedtestFake::LastUserAgent() {
  std::lock_guard lock(mu_);
  return lastUserAgent_;
}

// Takes mu_ itself, so it must not be called with the lock held.
void SpeedtestFake::noteUserAgent(const std::string& agent) {
  std::lock_guard lock(mu_);
  lastUserAgent_ = agent;
}

void SpeedtestFake::hang() {
  std::unique_lock lock(mu_);
  // The wait gives up mu_ while it blocks, so other requests go on. The predicate covers spurious
  // wake-ups and a release that came earlier.
  released_.wait(lock, [this] { return stopping_; });
}

bool SpeedtestFake::slowWait() {
  std::unique_lock lock(mu_);
  // wait_for returns the predicate's value: true when released, false when the whole delay passed,
  // hence the negation. The delay is read once, so a change applies from the next wait.
  return !released_.wait_for(lock, slowDelay_.load(), [this] { return stopping_; });
}

// Must be called without mu_, because the hanging and slow cases lock it.
bool SpeedtestFake::answeredByFault(Fault fault, httplib::Response& res, const std::string& garbage,
                                    const char* garbageType) {
  switch (fault) {
    case Fault::kServerError:
      res.status = 500;
      res.set_content("internal error", "text/plain");
      return true;
    case Fault::kGarbage:
      res.set_content(garbage, garbageType);
      return true;
    case Fault::kHang:
      hang();
      res.status = 503;
      return true;
    case Fault::kSlow:
      // A wait cut short by Release counts as answered, so the caller adds no normal body.
      return !slowWait();
    case Fault::kNone:
      return false;
  }
  return false;
}

std::string SpeedtestFake::configXML(const std::string& requesterIP) const {
  const auto& o = options_;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n<client ip=\"" +
         escapeXML(o.clientIP.empty() ? requesterIP : o.clientIP) + "\" lat=\"" + escapeXML(o.lat) +
         "\" lon=\"" + escapeXML(o.lon) + "\" isp=\"" + escapeXML(o.isp) +
         "\" isprating=\"3.7\" rating=\"0\" ispdlavg=\"0\" " +
         "ispulavg=\"0\" loggedin=\"0\" country=\"" + escapeXML(o.clientCountry) + "\"/>\n" +
         "<server-config threadcount=\"4\" ignoreids=\"\" notonmap=\"\" forcepingid=\"\" " +
         "preferredserverid=\"\"/>\n<download testlength=\"10\" initialtest=\"250K\" " +
         "mintestsize=\"250K\" threadsperurl=\"4\"/>\n<upload testlength=\"10\" ratio=\"5\" " +
         "initialtest=\"0\" mintestsize=\"32K\" threads=\"2\" maxchunksize=\"512K\" " +
         "maxchunkcount=\"50\" threadsperurl=\"4\"/>\n</settings>\n";
}

// Runs with mu_ held by the route, so neither this nor what it calls may lock it. With the default
// options the first server lies about 5.4 km from the client and is listed with distance 5.
std::string SpeedtestFake::serverListJSON() const {
  const double lat = std::strtod(options_.lat.c_str(), nullptr);
  const double lon = std::strtod(options_.lon.c_str(), nullptr);
  std::string out = "[";
  for (std::size_t i = 0; i < options_.servers.size(); ++i) {
    const FakeTestServer& s = options_.servers[i];
    if (i > 0) out += ",";
    out += "{\"url\":" + quoteJSON(TestServerURL(i)) + ",\"lat\":" + quoteJSON(number(s.lat)) +
           ",\"lon\":" + quoteJSON(number(s.lon)) +
           ",\"distance\":" + std::to_string(std::lround(distanceKm(lat, lon, s.lat, s.lon))) +
           ",\"name\":" + quoteJSON(s.name) + ",\"country\":" + quoteJSON(s.country) +
           ",\"cc\":" + quoteJSON(s.country.substr(0, 2)) + ",\"sponsor\":" + quoteJSON(s.sponsor) +
           ",\"id\":" + quoteJSON(std::to_string(9001 + i)) +
           ",\"preferred\":0,\"https_functional\":1,\"host\":" + quoteJSON(TestServerHost(i)) + "}";
  }
  return out + "]";
}

std::string SpeedtestFake::serverListXML() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n<servers>\n";
  for (std::size_t i = 0; i < options_.servers.size(); ++i) {
    const FakeTestServer& s = options_.servers[i];
    out += "<server url=\"" + escapeXML(TestServerURL(i)) + "\" lat=\"" + number(s.lat) +
           "\" lon=\"" + number(s.lon) + "\" name=\"" + escapeXML(s.name) + "\" country=\"" +
           escapeXML(s.country) + "\" cc=\"" + escapeXML(s.country.substr(0, 2)) + "\" sponsor=\"" +
           escapeXML(s.sponsor) + "\" id=\"" + std::to_string(9001 + i) + "\" host=\"" +
           escapeXML(TestServerHost(i)) + "\"/>\n";
  }
  return out + "</servers>\n</settings>\n";
}

void SpeedtestFake::routeService(Site& site) {
  // The configuration and the list answer the same way to each fault.
  const auto answer = [this](std::atomic<Fault>& fault, const std::optional<std::string>& override,
                             auto make, const char* type, const char* garbage) {
    // The fault and the replacement are captured by reference, so a switch flipped while serving
    // affects the next request. Whatever is passed in must therefore outlive the site's routes.
    return [this, &fault, &override, make, type, garbage](const httplib::Request& req,
                                                          httplib::Response& res) {
      // Noted before the fault is applied, so failing requests are recorded too.
      noteUserAgent(req.get_header_value("User-Agent"));
      if (answeredByFault(fault.load(), res, garbage, type)) return;
      std::string body;
      {
        // The body is built or copied under the lock because SetConfigBody and SetListBody may
        // replace it from another thread.
        std::lock_guard lock(mu_);
        body = override ? *override : make(req);
      }
      res.set_content(body, type);
    };
  };
  const auto config = [this](const httplib::Request& req) { return configXML(req.remote_addr); };
  const auto list = [this](const httplib::Request&) { return serverListJSON(); };
  site.Get("/speedtest-config.php",
           answer(configFault_, configBody_, config, "text/xml", "<settings><client ip="));
  site.Get("/api/js/servers",
           answer(listFault_, listBody_, list, "application/json", "{\"servers\": ["));
  // The list as the XML that other public clients read, from the same
  // servers and with the same faults; a replaced list body is JSON only.
  static const std::optional<std::string> kNoOverride;  // outlives every route
  const auto xmlList = [this](const httplib::Request&) { return serverListXML(); };
  for (const char* path : {"/speedtest-servers-static.php", "/speedtest-servers.php"}) {
    site.Get(path,
             answer(listFault_, kNoOverride, xmlList, "text/xml", "<settings><servers><server"));
  }
  site.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>Speedtest</title><p>Speedtest</p>", "text/html");
  });
}

void SpeedtestFake::routeTestServer(Site& site, std::size_t index) {
  ServerState& st = state(index);
  // Copied when the route is made, unlike the faults, which are read for each request.
  const auto delay = options_.servers[index].latencyDelay;

  site.Get("/speedtest/latency.txt", [this, &st, delay](const httplib::Request& req,
                                                        httplib::Response& res) {
    {
      std::lock_guard lock(mu_);
      ++st.latencyRequests;
      st.latencyPorts.insert(req.remote_port);
      // Written directly because noteUserAgent would lock mu_ a second time, and std::mutex is not
      // recursive.
      lastUserAgent_ = req.get_header_value("User-Agent");
    }
    // Sleeps after the lock is gone, so one delayed answer does not hold up the others.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (answeredByFault(st.latencyFault.load(), res, "<html>not here</html>", "text/html")) {
      return;
    }
    res.set_content("test=test\n", "text/plain");
  });

  site.Get(R"(/speedtest/random\d+x\d+\.jpg)", [this, &st](const httplib::Request& req,
                                                           httplib::Response& res) {
    // Counts every matching request, including those answered with 404 or 500.
    ++st.downloadRequests;
    noteUserAgent(req.get_header_value("User-Agent"));
    const auto size = kImageSizes.find(imageSide(req.path));
    if (size == kImageSizes.end()) {
      res.status = 404;
      return;
    }
    // Read once per download: changing the switch does not affect a transfer already under way.
    const Fault fault = st.downloadFault.load();
    if (fault == Fault::kServerError) {
      res.status = 500;
      return;
    }
    std::shared_ptr<const std::string> noise = noise_;
    // httplib announces the full size, then calls the provider with a growing offset until that
    // many bytes are sent.
    res.set_content_provider(
        size->second, "image/jpeg",
        [this, noise, fault](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          const std::size_t at = offset % noise->size();
          // Limited by what is left of the image, the end of the noise block and the chunk size.
          // For the 1000 image at offset 1835008, `at` is 786432 and the remaining 151276 bytes go
          // out as the last piece.
          std::size_t n = std::min({length, noise->size() - at, kWriteChunk});
          if (fault == Fault::kHang || fault == Fault::kSlow) {
            n = std::min(n, kTrickleChunk);
          }
          // The first piece is sent at offset 0, then the transfer stalls. Returning false after
          // the release aborts it, short of the announced length.
          if (fault == Fault::kHang && offset > 0) {
            hang();
            return false;
          }
          // Each piece after the first waits one delay. At the default 200 ms the 350 image
          // (245388 bytes) takes 15 pieces and 14 waits, about 2.8 s.
          if (fault == Fault::kSlow && offset > 0 && !slowWait()) return false;
          return sink.write(noise->data() + at, n);
        });
  });

  site.Post("/speedtest/upload.php",
            [this, &st](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
              ++st.uploadRequests;
              noteUserAgent(req.get_header_value("User-Agent"));
              // Recorded before the refusal below, so a chunked upload is remembered although it
              // gets 411.
              if (!req.has_header("Content-Length") || req.has_header("Expect"))
                sawBadUpload_ = true;
              if (!req.has_header("Content-Length")) {
                res.status = 411;  // real test servers refuse chunked uploads
                return;
              }
              const Fault fault = st.uploadFault.load();
              // Checked before the reader is called, so the body stays unread for as long as the
              // answer hangs.
              if (fault == Fault::kHang) {
                hang();
                res.status = 503;
                return;
              }
              std::uint64_t received = 0;
              reader([&](const char*, std::size_t n) {
                received += n;
                // Added piece by piece over all uploads to this server, so UploadedBytes grows
                // during a transfer and includes uploads that end in 500. `received` covers this
                // request alone.
                st.uploadedBytes += n;
                return true;
              });
              // The error comes only after the body has been read, so the client gets to send
              // everything first.
              if (fault == Fault::kServerError) {
                res.status = 500;
                return;
              }
              if (fault == Fault::kSlow && !slowWait()) return;
              res.set_content("size=" + std::to_string(received), "text/plain");
            });
}

}  // namespace kavrilo::devserver
