#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kavrilo::devserver {

// Where a server identity is written, all PEM.
struct IdentityFiles {
  std::filesystem::path caCertFile;  // what clients trust
  std::filesystem::path certFile;    // the server's certificate
  std::filesystem::path keyFile;     // the server's private key, readable by its owner only
};

// Makes a new certificate authority named `caName` and a server certificate
// signed by it whose alternative names are `names` (host names, or IPv4 and
// IPv6 literals), valid from an hour ago for `validDays`, and writes the CA's
// certificate and the server's certificate and key. The CA's own key is
// never written: nothing else can be signed with it once this returns.
// Throws std::runtime_error when a key, a certificate or a file cannot be made.
void WriteServerIdentity(const IdentityFiles& files, const std::vector<std::string>& names,
                         const std::string& caName, int validDays = 30);

}  // namespace kavrilo::devserver
