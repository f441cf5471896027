// tests/support/standin_certificates.cpp: test certificates for the stand-in online service's TLS.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "tests/support/standin_service.h"

namespace qvtest {
namespace {
// Makes a throwaway certificate authority and a server certificate signed by it, each with a new
// P-256 key, and writes both certificates and the server's key as PEM files. The authority comes
// first, since its name and key go into signing the other; its own key is not written. The OpenSSL
// keys and certificates sit in unique_ptrs, so they are freed when a failure throws too.
struct KeyDelete {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDelete {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDelete>;
using Cert = std::unique_ptr<X509, CertDelete>;

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The "hash" key identifier is computed from the subject's public key, so that key must be set
  // before this call.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("certificate extension");
  // Adds a copy at the end of the list, so the local extension still has to be freed.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

Cert make_cert(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key,
               long serial, bool authority) {
  Cert cert(X509_new());
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, which allows for small clock differences, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  // Without an issuer the certificate signs itself, so its subject name must be filled in before
  // it is copied as the issuer name.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    // The name must be in OpenSSL's alternative name form, such as "DNS:localhost"; the same text
    // serves as the common name.
    add_extension(cert.get(), signer, NID_subject_alt_name, name.c_str());
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // Signing comes last because the signature covers all the fields set above.
  if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) {
    throw std::runtime_error("certificate signing");
  }
  return cert;
}

void write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const bool good =
      cert ? PEM_write_X509(file, cert) == 1
           : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Closed before the result is looked at, so a failed write does not leak the file.
  std::fclose(file);
  if (!good) throw std::runtime_error("cannot write " + path);
}
}  // namespace

void write_test_certificates(const std::string& folder, const std::string& names) {
  const Key ca_key(EVP_EC_gen("P-256"));
  const Key key(EVP_EC_gen("P-256"));
  if (!ca_key || !key) throw std::runtime_error("key generation");
  const Cert ca = make_cert(ca_key.get(), "Stand-in test authority", nullptr, nullptr, 1, true);
  const Cert cert = make_cert(key.get(), names, ca.get(), ca_key.get(), 2, false);
  write_pem(folder + "/ca.pem", ca.get(), nullptr);
  write_pem(folder + "/cert.pem", cert.get(), nullptr);
  write_pem(folder + "/key.pem", nullptr, key.get());
}
}  // namespace qvtest
