#include "support/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace kavrilo::testing {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: cannot ") + what);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "generate a key");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "build an extension");
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  check(added, "add an extension");
}

// A certificate for `subjectKey` named `commonName`, signed by `issuerKey`;
// a null issuer makes it self-signed.
Cert newCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
             long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "allocate a certificate");
  X509* c = cert.get();
  check(X509_set_version(c, X509_VERSION_3) == 1, "set the version");
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // Backdated a little so clock skew between steps cannot make it "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  check(X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name) == 1,
        "set the issuer");
  check(X509_set_pubkey(c, subjectKey) == 1, "set the public key");

  X509* signer = issuer ? issuer : c;
  addExtension(c, signer, NID_subject_key_identifier, "hash");
  addExtension(c, signer, NID_authority_key_identifier, "keyid:always");
  if (issuer == nullptr) {
    addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(c, signer, NID_key_usage, "critical,digitalSignature");
    addExtension(c, signer, NID_ext_key_usage, "serverAuth");
    addExtension(c, signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
  }
  check(X509_sign(c, issuerKey, EVP_sha256()) > 0, "sign a certificate");
  return cert;
}

template <class Write>
void writePem(const std::filesystem::path& path, Write write) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  check(file != nullptr, "create a PEM file");
  const bool ok = write(file);
  const bool closed = std::fclose(file) == 0;
  check(ok && closed, "write a PEM file");
}

}  // namespace

TestCa::TestCa()
    : caFile_(dir_.path() / "ca.pem"),
      caDir_(dir_.path() / "ca-dir"),
      serverCertFile_(dir_.path() / "server.pem"),
      serverKeyFile_(dir_.path() / "server-key.pem") {
  Key caKey = newKey();
  Cert ca = newCert(caKey.get(), "Kavrilo Test CA", nullptr, caKey.get(), 1);
  Key serverKey = newKey();
  Cert server = newCert(serverKey.get(), "localhost", ca.get(), caKey.get(), 2);

  writePem(caFile_, [&](std::FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
  // The name OpenSSL looks up in a certificate directory: the subject hash.
  char hashName[16];
  std::snprintf(hashName, sizeof hashName, "%08lx.0", X509_subject_name_hash(ca.get()));
  std::filesystem::create_directory(caDir_);
  writePem(caDir_ / hashName, [&](std::FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
  writePem(serverCertFile_, [&](std::FILE* f) { return PEM_write_X509(f, server.get()) == 1; });
  writePem(serverKeyFile_, [&](std::FILE* f) {
    return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}

}  // namespace kavrilo::testing
