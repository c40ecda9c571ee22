/*
 * Has the development server's identity writer put a CA, a server certificate and its key into a
 * temporary directory, then copies the CA certificate into a second directory under the name
 * OpenSSL searches for, so that clients can trust it by file or by directory.
 */
#include "support/test_ca.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "devserver/server_identity.h"

namespace kavrilo::testing {

TestCa::TestCa()
    : caFile_(dir_.path() / "ca.pem"),
      caDir_(dir_.path() / "ca-dir"),
      serverCertFile_(dir_.path() / "server.pem"),
      serverKeyFile_(dir_.path() / "server-key.pem") {
  devserver::WriteServerIdentity(
      {.caCertFile = caFile_, .certFile = serverCertFile_, .keyFile = serverKeyFile_},
      {"localhost", "127.0.0.1", "::1"}, "Kavrilo Test CA", 1);

  // The name OpenSSL looks up in a certificate directory: the subject hash.
  std::FILE* file = std::fopen(caFile_.c_str(), "r");
  if (file == nullptr) throw std::runtime_error("test CA: cannot read the CA certificate");
  std::unique_ptr<X509, decltype(&X509_free)> ca(PEM_read_X509(file, nullptr, nullptr, nullptr),
                                                 &X509_free);
  std::fclose(file);
  if (ca == nullptr) throw std::runtime_error("test CA: cannot parse the CA certificate");
  char hashName[16];
  // Eight hex digits, then .0 for the first certificate with that hash: ten characters and the
  // terminator fit in 16.
  std::snprintf(hashName, sizeof hashName, "%08lx.0", X509_subject_name_hash(ca.get()));
  std::filesystem::create_directory(caDir_);
  std::filesystem::copy_file(caFile_, caDir_ / hashName);
}

}  // namespace kavrilo::testing
