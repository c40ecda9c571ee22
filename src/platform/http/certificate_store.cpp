/*
 * Overrides the transfer's CA file and CA directory independently of each other, reading the
 * environment on each call; an unset or empty variable leaves libcurl's setting untouched.
 */
#include "platform/http/certificate_store.h"

#include <cstdlib>

namespace kavrilo::platform {

void SetCertificateStore(CURL* handle) {
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    curl_easy_setopt(handle, CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    curl_easy_setopt(handle, CURLOPT_CAPATH, dir);
  }
}

}  // namespace kavrilo::platform
