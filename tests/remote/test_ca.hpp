// A certificate authority made at test time and a server certificate it
// signed for 127.0.0.1, written as PEM files into a folder.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace kestrune::testing {

// Holds paths, not PEM text; the files stay on disk after this struct is gone, so the caller owns
// the folder's cleanup.
struct TestCertificates {
    std::string ca_file;           // the authority's certificate: the test trust store
    std::string certificate_file;  // the server's certificate
    std::string key_file;          // the server's private key
};

namespace detail {

// OpenSSL objects need their own free functions, so these deleters let the handles below release
// them even when check throws.
struct KeyFree { void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); } };
struct CertFree { void operator()(X509* cert) const { X509_free(cert); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Turns a failed OpenSSL or file call into an exception, so a test stops at the step that failed.
inline void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// Builds the extension from its textual form. The context names the issuer and the subject
// certificate; for a self-signed certificate both are the same object.
inline void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so the extension made here must still be freed.
    X509_EXTENSION_free(extension);
}

// A null issuer makes a self-signed authority, and issuer_key must then be the certificate's own
// key. Otherwise the result is a server certificate signed by that issuer.
inline Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
    Cert cert(X509_new());
    // Versions are stored counting from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past tolerates small clock differences; the certificate then lasts
    // 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    // The subject must be set before this: a self-signed certificate copies its own subject name
    // as issuer.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (!issuer) {
        add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Clients that connect by address compare it with the IP entry here, so the common name
        // alone would not do.
        add_extension(cert.get(), issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        add_extension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers all fields set above. X509_sign returns the
    // signature's length, or 0 on failure.
    check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "sign");
    return cert;
}

// Writes the certificate if one is given, otherwise the key, unencrypted. An existing file is
// overwritten.
inline void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "open");
    bool ok = cert ? PEM_write_X509(file, cert) == 1 : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // The file is closed before the result is checked, so a failed write does not leak the handle.
    std::fclose(file);
    check(ok, "write");
}

}  // namespace detail

// The folder must exist, since fopen creates none. The authority's private key is never written
// and is freed on return, so no further certificates can be signed by it later. The serials 1 and
// 2 differ because an issuer must not repeat one.
inline TestCertificates make_test_certificates(const std::filesystem::path& folder) {
    detail::Key ca_key(EVP_EC_gen("P-256"));
    detail::Key server_key(EVP_EC_gen("P-256"));
    detail::check(ca_key && server_key, "key");
    auto ca = detail::make_certificate(ca_key.get(), "Kestrune Test CA", nullptr, ca_key.get(), 1);
    auto server = detail::make_certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2);
    TestCertificates out{(folder / "ca.pem").string(), (folder / "server.pem").string(),
                         (folder / "server-key.pem").string()};
    detail::write_pem(out.ca_file, ca.get(), nullptr);
    detail::write_pem(out.certificate_file, server.get(), nullptr);
    detail::write_pem(out.key_file, nullptr, server_key.get());
    return out;
}

}  // namespace kestrune::testing
