#include "lookup/tls/TrustFiles.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace morvane::tls {
namespace {

// An entry with more certificates for one subject hash than this is not a folder that c_rehash made.
constexpr int kMaxEntriesPerHash = 100;

std::string Setting(const char* variable, const char* otherwise) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : otherwise;
}

enum class Opened { Regular, Other, Missing };

// Opens `path` for reading without waiting (a FIFO would wait for a writer): `fd` is set only
// for a regular file.
Opened OpenRegular(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Opened::Missing : Opened::Other;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return Opened::Regular;
    ::close(fd);
    fd = -1;
    return Opened::Other;
}

// Adds every PEM certificate of the open regular file `fd` to `store`, and closes it.
void AddCertificates(X509_STORE* store, int fd) {
    BIO* bio = BIO_new_fd(fd, BIO_CLOSE);
    if (bio == nullptr) {
        ::close(fd);
        return;
    }
    while (X509* certificate = PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error();  // the end of the file, or a broken entry: what was read stays
}

void LoadHash(X509_STORE* store, const std::string& folders, unsigned long hash) {
    std::string_view rest = folders;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        for (int n = 0; n < kMaxEntriesPerHash && !folder.empty(); ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/%08lx.%d", hash, n);
            int fd = -1;
            const Opened opened = OpenRegular(folder + name, fd);
            if (opened == Opened::Missing) break;
            if (opened == Opened::Regular) AddCertificates(store, fd);
        }
    }
}

int FindBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found) {
    if (type != X509_LU_X509) return 0;
    const auto* folders = static_cast<const std::string*>(X509_LOOKUP_get_method_data(lookup));
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    int ok = 0;
    const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
    if (ok != 1) return 0;
    LoadHash(store, *folders, hash);
    X509_STORE_lock(store);
    X509_OBJECT* held = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), type, name);
    X509* certificate = held != nullptr ? X509_OBJECT_get0_X509(held) : nullptr;
    const int result = certificate != nullptr && X509_OBJECT_set1_X509(found, certificate) == 1;
    // OpenSSL takes its own reference to what a lookup finds, as OpenSSL's own lookups hand it
    // over without one: the store keeps the certificate alive.
    if (result == 1) X509_free(certificate);
    X509_STORE_unlock(store);
    return result;
}

int Forget(X509_LOOKUP* lookup) {
    delete static_cast<std::string*>(X509_LOOKUP_get_method_data(lookup));
    return 1;
}

// One method for the process: OpenSSL holds a pointer to it in every lookup made from it.
X509_LOOKUP_METHOD* HashedFolderMethod() {
    static X509_LOOKUP_METHOD* const method = [] {
        X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("morvane hashed folders");
        if (m != nullptr) {
            X509_LOOKUP_meth_set_get_by_subject(m, FindBySubject);
            X509_LOOKUP_meth_set_shutdown(m, Forget);
        }
        return m;
    }();
    return method;
}

std::string BundlePath() { return Setting(X509_get_default_cert_file_env(), X509_get_default_cert_file()); }

}  // namespace

void AddHashedFolders(X509_STORE* store) {
    X509_LOOKUP_METHOD* method = HashedFolderMethod();
    X509_LOOKUP* lookup = method != nullptr ? X509_STORE_add_lookup(store, method) : nullptr;
    if (lookup == nullptr) return;
    auto* folders = new std::string(Setting(X509_get_default_cert_dir_env(), X509_get_default_cert_dir()));
    if (X509_LOOKUP_set_method_data(lookup, folders) != 1) delete folders;
}

void LoadBundleFile(X509_STORE* store) {
    int fd = -1;
    if (OpenRegular(BundlePath(), fd) == Opened::Regular) AddCertificates(store, fd);
}

std::string TrustFileNote() {
    const std::string path = BundlePath();
    int fd = -1;
    switch (OpenRegular(path, fd)) {
        case Opened::Regular:
            ::close(fd);
            return {};
        case Opened::Missing:
            return {};
        case Opened::Other:
            break;
    }
    return "the trust file " + path + " is not a regular file, so it counts as absent";
}

}  // namespace morvane::tls
