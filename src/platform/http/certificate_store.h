#pragma once

#include <curl/curl.h>

namespace kavrilo::platform {

// Points a transfer at SSL_CERT_FILE / SSL_CERT_DIR when those are set, so
// every HTTPS user honours the same trust store (the system's otherwise).
void SetCertificateStore(CURL* handle);

}  // namespace kavrilo::platform
