// Throwaway certificates for the gateway: a CA made for one test run and a server certificate
// for 127.0.0.1 and localhost signed by it. The CA key is never written anywhere.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>

#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "tools/cosmos_gateway/gateway.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

bool set_random_serial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    bytes[0] &= 0x7f;  // a positive serial number
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    const bool set = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
    BN_free(number);
    return set;
}

// Extensions are (nid, value) pairs; the subject key identifier comes before the authority's.
Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                      std::initializer_list<std::pair<int, const char*>> extensions) {
    Cert cert(X509_new());
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !set_random_serial(cert.get())) return nullptr;
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Larkspur tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                               0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1) return nullptr;
    if (X509_set_pubkey(cert.get(), key) != 1) return nullptr;
    for (const auto& [nid, value] : extensions) {
        if (!add_extension(cert.get(), signer, nid, value)) return nullptr;
    }
    if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) return nullptr;
    return cert;
}

bool write_pem(const std::filesystem::path& file, const std::function<int(FILE*)>& write, mode_t mode) {
    std::unique_ptr<FILE, FileClose> out(std::fopen(file.c_str(), "wb"));
    if (!out) return false;
    ::chmod(file.c_str(), mode);
    return write(out.get()) == 1;
}

}  // namespace

std::expected<Certificates, std::string> make_throwaway_certificates(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), error.message()));

    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key) return std::unexpected("cannot generate keys");
    Cert ca = make_certificate(ca_key.get(), "Larkspur throwaway test CA", nullptr, nullptr,
                               {{NID_basic_constraints, "critical,CA:TRUE"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"},
                                {NID_authority_key_identifier, "keyid:always"}});
    if (!ca) return std::unexpected("cannot make the CA certificate");
    Cert server = make_certificate(server_key.get(), "localhost", ca.get(), ca_key.get(),
                                   {{NID_basic_constraints, "critical,CA:FALSE"},
                                    {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                    {NID_subject_key_identifier, "hash"},
                                    {NID_authority_key_identifier, "keyid:always"}});
    if (!server) return std::unexpected("cannot make the server certificate");

    Certificates files{.ca_file = dir / "ca.pem", .cert_file = dir / "server.pem", .key_file = dir / "server.key"};
    const bool written =
        write_pem(
            files.ca_file, [&](FILE* out) { return PEM_write_X509(out, ca.get()); }, 0644) &&
        write_pem(
            files.cert_file, [&](FILE* out) { return PEM_write_X509(out, server.get()); }, 0644) &&
        write_pem(
            files.key_file,
            [&](FILE* out) {
                return PEM_write_PrivateKey(out, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            },
            0600);
    if (!written) return std::unexpected(fmt::format("cannot write the certificates into {}", dir.string()));
    return files;
}

}  // namespace larkspur::tools::cosmos_gateway
