#include "devserver/maker_api.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "config/deployment.h"
#include "devserver/version_stub.h"

namespace kavrilo::devserver {
namespace {

constexpr std::size_t kMaxReportBytes = 32 << 20;
constexpr std::uintmax_t kMaxArtefactBytes = 512 << 20;
// Used as a regular expression in both download routes. It admits no dot or slash, so a matched
// name is a single path component, and a ".sha256" request cannot match the plain download route.
constexpr std::string_view kArtefactPattern = "kavrilo-[a-z0-9]+-[a-z0-9]+-[a-z0-9]+";
constexpr std::string_view kDigestSuffix = ".sha256";
// Letters and digits that cannot be mistaken for one another when read out.
constexpr std::string_view kLocatorAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// `extra` must be a JSON object; its keys are merged last and replace "success" or "message" if
// they repeat them.
void answer(httplib::Response& res, int status, bool success, const std::string& message,
            const nlohmann::json& extra = nlohmann::json::object()) {
  nlohmann::json body = {{"success", success}, {"message", message}};
  body.update(extra);
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("cannot compute a SHA-256 digest");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xa7 becomes "a7", and a 32-byte digest gives 64 characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

// Writes all of `data` to `fd` and closes it; false on any failure.
bool writeAndClose(int fd, const std::string& data) {
  std::size_t done = 0;
  // write may take only part of the data, so each round continues from `done`. Empty data skips
  // the loop and only closes.
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some write errors surface only at close, so its result counts too.
  return close(fd) == 0;
}

}  // namespace

MakerAPI::MakerAPI(MakerAPIOptions options) : options_(std::move(options)) {
  std::error_code err;
  std::filesystem::create_directories(options_.reportsDir, err);
  if (err) {
    throw std::runtime_error("cannot make " + options_.reportsDir.string() + ": " + err.message());
  }

  site_.Post("/report",
             [this](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) { receiveReport(req, res, reader); });
  // Plain HTTP reaches this page unchanged unless a portal or a proxy is in
  // the way, which is what the client's interception check looks for.
  site_.Get(std::string(config::kConnectivityCheckPath),
            [](const httplib::Request&, httplib::Response& res) {
              res.set_content(std::string(config::kConnectivityCheckBody), "text/plain");
            });
  site_.Get("/version", [this](const httplib::Request&, httplib::Response& res) {
    const nlohmann::json body = {{"latest_client_version", options_.latestVersion},
                                 {"min_client_version", options_.minVersion}};
    res.set_content(body.dump(), "application/json");
  });
  site_.Get("/download/" + std::string(kArtefactPattern) + "\\.sha256",
            [this](const httplib::Request& req, httplib::Response& res) {
              std::string name = req.path.substr(req.path.rfind('/') + 1);
              name.resize(name.size() - kDigestSuffix.size());
              std::string bytes;
              if (!artefact(name, bytes)) {
                res.status = 404;
                return;
              }
              res.set_content(sha256Hex(bytes), "text/plain");
            });
  site_.Get("/download/" + std::string(kArtefactPattern),
            [this](const httplib::Request& req, httplib::Response& res) {
              std::string bytes;
              if (!artefact(req.path.substr(req.path.rfind('/') + 1), bytes)) {
                res.status = 404;
                return;
              }
              res.set_content(bytes, "application/octet-stream");
            });
}

std::vector<std::string> MakerAPI::locators() const {
  std::lock_guard lock(mu_);
  return locators_;
}

void MakerAPI::receiveReport(const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
  // Refused uploads are counted too. With `busyUploads` at 2, uploads 1 and 2 get 503 and the
  // first that can be stored has report_id "3".
  const int number = ++uploads_;
  // The body is read whatever the answer, so a kept-alive connection stays
  // in step; one too large ends the connection instead.
  std::string body;
  const bool read = reader([&body](const char* data, std::size_t n) {
    // Tested before appending, so `body` never grows past the limit; a report of exactly 33554432
    // bytes still fits.
    if (body.size() + n > kMaxReportBytes) return false;
    body.append(data, n);
    return true;
  });
  if (!read) {
    res.set_header("Connection", "close");
    answer(res, 413, false, "relatório grande demais");
    return;
  }
  if (number <= options_.busyUploads) {
    answer(res, 503, false, "serviço temporariamente indisponível");
    return;
  }
  if (!options_.apiKey.empty() &&
      req.get_header_value("Authorization") != "Bearer " + options_.apiKey) {
    answer(res, 401, false, "token de acesso inválido");
    return;
  }
  // A prefix test, so parameters such as "; charset=utf-8" are accepted.
  if (!req.get_header_value("Content-Type").starts_with("application/json")) {
    answer(res, 415, false, "o relatório deve ser enviado como application/json");
    return;
  }
  // With exceptions turned off, malformed input yields a discarded value, which is tested next.
  // The parsed value serves only as a check: the file receives the body as it was sent.
  const nlohmann::json report = nlohmann::json::parse(body, nullptr, false);
  if (report.is_discarded() || !report.is_object()) {
    answer(res, 400, false, "relatório inválido: não é um objeto JSON");
    return;
  }

  const std::string locator = newLocator();
  const std::filesystem::path file = options_.reportsDir / (locator + ".json");
  // No O_CREAT, because `newLocator` has already created the file; an empty locator means that it
  // could not.
  const int fd = locator.empty() ? -1 : open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0 || !writeAndClose(fd, body)) {
    answer(res, 500, false, "falha ao gravar o relatório");
    return;
  }
  {
    // Listed only after the write succeeded, so a locator returned by `locators` belongs to a
    // fully written report.
    std::lock_guard lock(mu_);
    locators_.push_back(locator);
  }
  answer(res, 201, true, "Relatório recebido com sucesso",
         {{"report_id", std::to_string(number)}, {"public_id", locator}});
}

// Draws six characters from an alphabet of 32, about a billion combinations, and tries again while
// the name is taken. Any other error, such as a missing directory, returns an empty string instead
// of looping forever.
std::string MakerAPI::newLocator() {
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, kLocatorAlphabet.size() - 1);
  for (;;) {
    std::string locator = "KAV-";
    for (int i = 0; i < 6; ++i) locator += kLocatorAlphabet[pick(source)];
    // Creating the file claims the locator, also against a report received
    // by an earlier run into the same directory.
    const std::filesystem::path file = options_.reportsDir / (locator + ".json");
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return locator;
    }
    if (errno != EEXIST) return {};
  }
}

bool MakerAPI::artefact(const std::string& name, std::string& bytes) const {
  if (options_.artefactDir.empty()) {
    // kavrilo-<kind>-<os>-<arch>: a Linux client of a processor the stub
    // knows; anything else has no artefact here.
    const std::size_t archAt = name.rfind('-');
    // "kavrilo-a-linux-b" splits into "kavrilo-a-linux" and "b"; the first must end in "-linux",
    // and the second selects the stub.
    const std::string system = name.substr(0, archAt);
    if (!system.ends_with("-linux")) return false;
    auto stub = VersionStubExecutable(name.substr(archAt + 1), options_.latestVersion);
    if (!stub) return false;
    bytes = std::move(*stub);
    return true;
  }
  const std::filesystem::path file = options_.artefactDir / name;
  std::error_code err;
  if (!std::filesystem::is_regular_file(file, err)) return false;
  // The size is checked first because the whole file is then read into memory.
  const std::uintmax_t size = std::filesystem::file_size(file, err);
  if (err || size > kMaxArtefactBytes) return false;
  std::ifstream in(file, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace kavrilo::devserver
