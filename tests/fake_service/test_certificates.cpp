// Test certificates made at run time with OpenSSL: a CA and a server
// certificate for 127.0.0.1, ::1 and localhost, in a temporary folder that goes
// away when the process ends.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "fake_service/fake_service.h"

namespace pixhoard::fake {
namespace {

// Deleters so that unique_ptr frees OpenSSL keys and certificates with their own free functions.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Any OpenSSL step that fails throws, naming the step, instead of leaving a half-made certificate.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what + " failed");
}

Key make_key() {
  // An elliptic-curve key on the P-256 curve, used for both the CA and the server.
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Giving the context both the issuer and the subject lets values such as "hash" and
  // "keyid:always" be computed from the right certificates.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "certificate extension");
  // Appended at the end (-1); the certificate keeps its own copy, so the built extension is freed
  // either way before the result is checked.
  const int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  check(added == 1, "adding an extension");
}

// Issued by `issuer` (signed with `issuer_key`), or self-signed when issuer is null.
Cert make_cert(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key) {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  X509_set_version(cert.get(), 2);  // v3
  unsigned char serial[16];
  // Sixteen random bytes make a serial that differs per certificate.
  check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
  // Clearing the top bit keeps the ASN.1 integer positive.
  serial[0] &= 0x7F;  // positive
  BIGNUM* serial_bn = BN_bin2bn(serial, sizeof serial, nullptr);
  check(serial_bn != nullptr && BN_to_ASN1_INTEGER(serial_bn, X509_get_serialNumber(cert.get())),
        "serial number");
  BN_free(serial_bn);
  // Valid from an hour before now until a year from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
  X509_set_pubkey(cert.get(), key);

  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Pixhoard tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // A self-signed certificate names itself as issuer.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

  if (issuer == nullptr) {
    // The CA may sign certificates and revocation lists; its subject key identifier is what the
    // server certificate's authority key identifier refers to.
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Covers the names a client may dial: localhost and both loopback addresses.
    add_extension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signed with the issuer's key when there is one, otherwise with the certificate's own key.
  check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0,
        "signing");
  return cert;
}

void write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  check(file != nullptr, "opening a certificate file");
  // A non-null cert writes the certificate; otherwise the private key is written unencrypted (no
  // cipher, no passphrase).
  const bool ok = cert != nullptr
                      ? PEM_write_X509(file, cert) == 1
                      : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // The file is closed even when writing failed, and either failure throws.
  check(std::fclose(file) == 0 && ok, "writing a certificate file");
}

// Owns the folder for the life of the process.
struct CertificateFolder {
  TestCertificates files;

  explicit CertificateFolder(const char* label) {
    namespace fs = std::filesystem;
    std::string pattern =
        (fs::temp_directory_path() / (std::string("pixhoard-") + label + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place, so `pattern` holds the created folder's path
    // afterwards.
    check(mkdtemp(pattern.data()) != nullptr, "making the certificate folder");
    files.dir = pattern;
    files.ca_file = (fs::path(pattern) / "ca.pem").string();
    files.cert_file = (fs::path(pattern) / "server.pem").string();
    files.key_file = (fs::path(pattern) / "server-key.pem").string();

    // A fresh CA and a server certificate signed by it, written as three PEM files in the folder.
    const Key ca_key = make_key();
    const Cert ca =
        make_cert(ca_key.get(), std::string("Pixhoard ") + label + " CA", nullptr, nullptr);
    const Key server_key = make_key();
    const Cert server = make_cert(server_key.get(), "localhost", ca.get(), ca_key.get());
    write_pem(files.ca_file, ca.get(), nullptr);
    write_pem(files.cert_file, server.get(), nullptr);
    write_pem(files.key_file, nullptr, server_key.get());
  }
  ~CertificateFolder() {
    // Errors while removing are ignored so that destruction at process exit never throws.
    std::error_code ignored;
    std::filesystem::remove_all(files.dir, ignored);
  }
  CertificateFolder(const CertificateFolder&) = delete;
  CertificateFolder& operator=(const CertificateFolder&) = delete;
};

}  // namespace

const TestCertificates& TestCertificates::get() {
  // Made on first call and removed at process exit; later calls return the same files.
  static const CertificateFolder folder("test");
  return folder.files;
}

const TestCertificates& TestCertificates::untrusted() {
  // A second, separate CA, so its server certificate does not chain to the one from get().
  static const CertificateFolder folder("untrusted");
  return folder.files;
}

}  // namespace pixhoard::fake
