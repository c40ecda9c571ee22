/*
 * Makes a fresh certificate authority and a server certificate with OpenSSL and writes them out as
 * PEM. WriteServerIdentity calls newCert twice, first without an issuer for the CA, then with the
 * CA as issuer, so that order is fixed. A failed check throws, and the unique_ptrs free the keys
 * and certificates on the way out. Files are touched only once both certificates are signed, so a
 * failure before that leaves older files as they were.
 */
#include "devserver/server_identity.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

namespace kavrilo::devserver {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("server identity: cannot " + what);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "generate a key");
  return key;
}

// `value` is in OpenSSL's extension syntax; the context supplies the certificates from which
// "hash" and "keyid" are worked out. X509_add_ext stores a copy, so `ext` is freed here either
// way, and before the check that may throw.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "build the extension " + value);
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  check(added, "add an extension");
}

// Distinct for every certificate made, so that certificates of two runs are
// never taken for one another.
long serial() {
  std::random_device source;
  // The mask keeps the number from being negative and the added 1 keeps it from being zero.
  return static_cast<long>(((std::uint64_t{source()} << 31) ^ source()) & 0x7fffffffffff) + 1;
}

bool isAddress(const std::string& name) {
  // An in6_addr is large enough for either family's result; only the return value is used.
  in6_addr buffer{};
  return inet_pton(AF_INET, name.c_str(), &buffer) == 1 ||
         inet_pton(AF_INET6, name.c_str(), &buffer) == 1;
}

std::string altNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    // A comma would start another entry of the list OpenSSL parses.
    check(!name.empty() && name.find(',') == std::string::npos, "name the host '" + name + "'");
    if (!out.empty()) out += ',';
    out += (isAddress(name) ? "IP:" : "DNS:") + name;
  }
  return out;
}

// A certificate for `subjectKey` named `commonName`, signed by `issuerKey`;
// a null issuer makes it a self-signed CA, else a server certificate for
// `names`.
Cert newCert(EVP_PKEY* subjectKey, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
             long serial, int validDays, const std::vector<std::string>& names) {
  Cert cert(X509_new());
  check(cert != nullptr, "allocate a certificate");
  X509* c = cert.get();
  check(X509_set_version(c, X509_VERSION_3) == 1, "set the version");
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // Backdated a little so clock skew between steps cannot make it "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  // Widened before multiplying: as an int the product would overflow above 24855 days.
  X509_gmtime_adj(X509_getm_notAfter(c), static_cast<long>(validDays) * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  check(X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name) == 1,
        "set the issuer");
  check(X509_set_pubkey(c, subjectKey) == 1, "set the public key");

  // A CA signs itself, so it is its own issuer in the extension context. The subject key
  // identifier has to be added first, because "keyid:always" copies it from the signer, which here
  // may be this same certificate, and fails if it is absent.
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
    addExtension(c, signer, NID_subject_alt_name, altNames(names));
  }
  // Signing comes last because the signature covers the fields and extensions set above. X509_sign
  // returns the signature's length, hence the comparison with 0.
  check(X509_sign(c, issuerKey, EVP_sha256()) > 0, "sign a certificate");
  return cert;
}

// Replaces `path` with what `write` puts in it; the file is created with
// `mode` and closed on exec.
template <class Write>
void writePem(const std::filesystem::path& path, mode_t mode, Write write) {
  std::error_code ignored;
  // O_EXCL refuses an existing file, and `mode` applies only to a file being created, so an old
  // key file with wider permissions must go first. A failed removal shows up as a failed open.
  std::filesystem::remove(path, ignored);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  check(fd >= 0, "create " + path.string());
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) close(fd);
  check(file != nullptr, "open " + path.string());
  const bool ok = write(file);
  // fclose flushes what is still buffered, so a full disk may be noticed only here.
  const bool closed = std::fclose(file) == 0;
  check(ok && closed, "write " + path.string());
}

}  // namespace

void WriteServerIdentity(const IdentityFiles& files, const std::vector<std::string>& names,
                         const std::string& caName, int validDays) {
  check(!names.empty(), "make a certificate without a name");
  Key caKey = newKey();
  Cert ca = newCert(caKey.get(), caName, nullptr, caKey.get(), serial(), validDays, {});
  Key serverKey = newKey();
  // A common name holds at most 64 characters; the alternative names are
  // what clients check.
  const std::string commonName = names.front().size() <= 64 ? names.front() : "server";
  Cert server =
      newCert(serverKey.get(), commonName, ca.get(), caKey.get(), serial(), validDays, names);

  writePem(files.caCertFile, 0644, [&](std::FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
  writePem(files.certFile, 0644,
           [&](std::FILE* f) { return PEM_write_X509(f, server.get()) == 1; });
  writePem(files.keyFile, 0600, [&](std::FILE* f) {
    return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}

}  // namespace kavrilo::devserver
