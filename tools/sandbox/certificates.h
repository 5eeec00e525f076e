#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

// A certificate authority made for one run of the sandbox, and server
// certificates for 127.0.0.1 signed by it.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertificatePtr = std::unique_ptr<X509, CertificateDeleter>;

struct KeyAndCertificate {
    KeyPtr key;
    CertificatePtr certificate;
};

// A fresh self-signed CA (P-256, valid for 30 days).
KeyAndCertificate makeAuthority(const std::string& commonName);
// A server certificate for IP 127.0.0.1 and DNS localhost, signed by the CA.
KeyAndCertificate makeServerCertificate(const KeyAndCertificate& authority);

// PEM files.
void writeCertificate(const std::filesystem::path& path, X509* certificate);
void writePrivateKey(const std::filesystem::path& path, EVP_PKEY* key);
CertificatePtr readCertificate(const std::filesystem::path& path);
KeyPtr readPrivateKey(const std::filesystem::path& path);

// Random bytes from OpenSSL, as lower-case hexadecimal.
std::string randomHex(int bytes);
