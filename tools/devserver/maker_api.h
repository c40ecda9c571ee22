#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/site.h"

namespace kavrilo::devserver {

struct MakerAPIOptions {
  // Where each received report is kept, as <locator>.json; created if missing.
  std::filesystem::path reportsDir;
  // When set, an upload must carry "Authorization: Bearer <apiKey>" (else
  // 401); when empty any Authorization is taken.
  std::string apiKey;
  // The first this many uploads are answered 503, as an overloaded server.
  int busyUploads = 0;
  // What GET /version announces.
  std::string latestVersion = "1.0.0";
  std::string minVersion;
  // The artefacts GET /download/<name> serves, one file per name; when empty,
  // every Linux client artefact (amd64, arm64) is a tiny generated executable
  // that prints latestVersion (devserver/version_stub.h).
  std::filesystem::path artefactDir;
};

// The maker's server API:
//   POST /report                   stores the report, answers 201 with a new locator
//   GET  /version                  {"latest_client_version", "min_client_version"}
//   GET  /download/<artefact>      the artefact kavrilo-<kind>-<os>-<arch>
//   GET  /download/<artefact>.sha256  its SHA-256, 64 lower-case hex digits alone
// Every member may be called from any thread.
class MakerAPI {
 public:
  // Throws std::runtime_error when the reports directory cannot be made.
  explicit MakerAPI(MakerAPIOptions options);

  const Site& site() const { return site_; }

  // The locators issued so far, in order.
  std::vector<std::string> locators() const;
  // Upload requests received, refused ones included.
  int uploads() const { return uploads_; }

 private:
  void receiveReport(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader);
  // The artefact's bytes; false when there is no such artefact.
  bool artefact(const std::string& name, std::string& bytes) const;
  // A locator no report has yet, its file created empty; empty when no file
  // can be created.
  std::string newLocator();

  MakerAPIOptions options_;
  Site site_;
  std::atomic<int> uploads_{0};
  mutable std::mutex mu_;
  std::vector<std::string> locators_;
};

}  // namespace kavrilo::devserver
