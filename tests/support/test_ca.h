#pragma once

#include <filesystem>

#include "support/temp_dir.h"

namespace kavrilo::testing {

// A certificate authority made up when the object is built, with a server
// certificate for 127.0.0.1, ::1 and localhost signed by it. All files are PEM
// in a temporary directory removed with the object. Point SSL_CERT_FILE at
// caFile(), or SSL_CERT_DIR at caDir(), to make clients trust the server.
//
//   TestCa ca;
//   LoopbackServer srv(ca.serverCertFile(), ca.serverKeyFile());
//   ScopedEnv env;
//   env.Set("SSL_CERT_FILE", ca.caFile().string());
class TestCa {
 public:
  // Throws std::runtime_error when the keys or certificates cannot be made.
  TestCa();

  const std::filesystem::path& caFile() const { return caFile_; }
  // A directory holding only the CA certificate, under its subject-hash name.
  const std::filesystem::path& caDir() const { return caDir_; }
  const std::filesystem::path& serverCertFile() const { return serverCertFile_; }
  const std::filesystem::path& serverKeyFile() const { return serverKeyFile_; }

 private:
  TempDir dir_;
  std::filesystem::path caFile_;
  std::filesystem::path caDir_;
  std::filesystem::path serverCertFile_;
  std::filesystem::path serverKeyFile_;
};

}  // namespace kavrilo::testing
