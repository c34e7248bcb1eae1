/*
 * Makes a certificate authority in memory with OpenSSL, signs server certificates with its key and
 * writes its own certificate to disk for clients to trust. The constructor builds the self-signed
 * authority, which Issue then uses as issuer and signer. Both go through the same order: new key,
 * base fields, issuer name, extensions and, last, the signature. Paths written are kept in the
 * object so that its destructor can remove them.
 */
#include "support/TestCertificates.h"

#include <fcntl.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace morvane::test {
namespace {

std::shared_ptr<EVP_PKEY> NewKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) throw std::runtime_error("cannot make a test key");
    return {key, EVP_PKEY_free};
}

// A certificate for `key` with a fresh serial and the validity given; not yet signed.
std::shared_ptr<X509> NewCertificate(EVP_PKEY* key, const std::string& commonName, std::chrono::seconds notBefore,
                                     std::chrono::seconds notAfter) {
    // One counter serves all authorities in the process, so an authority and the certificates it
    // issues get different serials.
    static long serial = 1;
    std::shared_ptr<X509> cert(X509_new(), X509_free);
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Both times are offsets in seconds from now, so a negative value lies in the past; a negative
    // `notAfter` makes a certificate that has already expired.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(notBefore.count()));
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(notAfter.count()));
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return cert;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    // Values such as "hash" and "keyid" are worked out from the certificates in this context, so
    // the issuer must be the real one.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) throw std::runtime_error("cannot add the extension " + value);
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

TestAuthority::TestAuthority() {
    m_self.key = NewKey();
    m_self.certificate =
        NewCertificate(m_self.key.get(), "Morvane test authority", -std::chrono::hours(1), std::chrono::hours(24));
    X509* cert = m_self.certificate.get();
    // Issuer and subject are the same name, as a self-signed certificate needs.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Computed from the public key, which must already be set. Issue's "keyid" extension later
    // copies this identifier.
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    // The signature covers all fields and extensions, so nothing may be changed after it.
    if (X509_sign(cert, m_self.key.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign the authority");
}

TestAuthority::~TestAuthority() {
    // Files go first, because rmdir removes only empty folders.
    for (const std::string& file : m_files) std::remove(file.c_str());
    for (const std::string& folder : m_folders) ::rmdir(folder.c_str());
}

TlsIdentity TestAuthority::Issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& addresses,
                                 std::chrono::seconds notBefore, std::chrono::seconds notAfter) const {
    TlsIdentity identity;
    identity.key = NewKey();
    const std::string firstName = dnsNames.empty() ? "test server" : dnsNames.front();
    identity.certificate = NewCertificate(identity.key.get(), firstName, notBefore, notAfter);
    X509* cert = identity.certificate.get();
    X509_set_issuer_name(cert, X509_get_subject_name(m_self.certificate.get()));
    std::string names;
    for (const std::string& dns : dnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const std::string& ip : addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
    if (!names.empty()) AddExtension(cert, m_self.certificate.get(), NID_subject_alt_name, names);
    AddExtension(cert, m_self.certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, m_self.certificate.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert, m_self.certificate.get(), NID_authority_key_identifier, "keyid");
    if (X509_sign(cert, m_self.key.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign a certificate");
    return identity;
}

std::string TestAuthority::WriteCertificateFile() {
    std::string path = TemporaryFolder() + "/morvane-ca-XXXXXX";
    // mkstemp replaces the X characters inside `path`, so the string then holds the real name.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("cannot make " + path);
    WriteCertificate(fd, path);
    return path;
}

std::string TestAuthority::WriteHashedFolder() {
    std::string folder = TemporaryFolder() + "/morvane-cadir-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot make " + folder);
    // Listed before the steps below, which can throw, so that the destructor knows the folder in
    // any case.
    m_folders.push_back(folder);
    char name[16];
    // OpenSSL looks up a certificate by eight hex digits of its subject hash and a counter for
    // equal hashes; in a new folder the counter is 0. Slash, digits, ".0" and NUL take 12 of the
    // 16 bytes.
    std::snprintf(name, sizeof name, "/%08lx.0", X509_subject_name_hash(m_self.certificate.get()));
    const std::string path = folder + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot make " + path);
    WriteCertificate(fd, path);
    return folder;
}

void TestAuthority::WriteCertificate(int fd, const std::string& path) {
    FILE* file = ::fdopen(fd, "w");
    const bool written = file != nullptr && PEM_write_X509(file, m_self.certificate.get()) == 1;
    // fclose also closes `fd`; only when fdopen failed is the descriptor still ours to close.
    if (file != nullptr) {
        std::fclose(file);
    } else {
        ::close(fd);
    }
    if (!written) throw std::runtime_error("cannot write " + path);
    m_files.push_back(path);
}

}  // namespace morvane::test
