#include "certificates.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Lets FilePtr close the FILE on scope exit, including when check throws in the middle of a write.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr openFile(const std::filesystem::path& path, const char* mode) {
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file)
        throw std::runtime_error("cannot open " + path.string());
    return file;
}

// Turns a failed OpenSSL step into a std::runtime_error that names the step.
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer is passed in so that extensions derived from it, such as the authority key
    // identifier, can read the issuer's certificate.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

CertificatePtr newCertificate(EVP_PKEY* key, const std::string& commonName) {
    CertificatePtr certificate(X509_new());
    check(certificate != nullptr, "X509_new");
    // Version value 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "RAND_bytes");
    // Clearing the top bit keeps the 128-bit serial positive when it is read as a signed ASN.1
    // integer.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Valid from an hour ago, so a checker whose clock runs slightly behind already accepts it,
    // until 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tavrel sandbox"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return certificate;
}

} // namespace

KeyAndCertificate makeAuthority(const std::string& commonName) {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EVP_EC_gen");
    CertificatePtr certificate = newCertificate(key.get(), commonName);
    // Self-signed: the issuer name equals the subject name, and the certificate acts as its own
    // issuer for the extensions.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    addExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // This subject key identifier is what the keyid extension in makeServerCertificate looks up in
    // the authority's certificate.
    addExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "X509_sign");
    return {std::move(key), std::move(certificate)};
}

KeyAndCertificate makeServerCertificate(const KeyAndCertificate& authority) {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EVP_EC_gen");
    // The common name is the loopback address, set alongside the subject alternative names added
    // below.
    CertificatePtr certificate = newCertificate(key.get(), "127.0.0.1");
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(authority.certificate.get()));
    X509* issuer = authority.certificate.get();
    addExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid");
    // Signed with the authority's key, not the new one. Every extension is added before this call,
    // because signing seals the certificate.
    check(X509_sign(certificate.get(), authority.key.get(), EVP_sha256()) > 0, "X509_sign");
    return {std::move(key), std::move(certificate)};
}

void writeCertificate(const std::filesystem::path& path, X509* certificate) {
    FilePtr file = openFile(path, "w");
    check(PEM_write_X509(file.get(), certificate) == 1, "PEM_write_X509");
}

void writePrivateKey(const std::filesystem::path& path, EVP_PKEY* key) {
    FilePtr file = openFile(path, "w");
    // Narrowed to owner read and write right after opening, before any key bytes are written.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Written unencrypted: no cipher and no passphrase.
    check(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM_write_PrivateKey");
}

CertificatePtr readCertificate(const std::filesystem::path& path) {
    FilePtr file = openFile(path, "r");
    CertificatePtr certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    check(certificate != nullptr, "PEM_read_X509");
    return certificate;
}

KeyPtr readPrivateKey(const std::filesystem::path& path) {
    FilePtr file = openFile(path, "r");
    KeyPtr key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "PEM_read_PrivateKey");
    return key;
}

// Each byte becomes two characters, high nibble first, so 16 bytes give 32 characters and the byte
// 0xA7 gives a7.
std::string randomHex(int bytes) {
    std::string raw(static_cast<size_t>(bytes), '\0');
    check(RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) == 1, "RAND_bytes");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : raw) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}
