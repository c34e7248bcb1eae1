#include "lookup/net/NameResolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>

namespace morvane {
namespace {

using tcp = asio::ip::tcp;

class ResolverCategory : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "getaddrinfo"; }
    [[nodiscard]] std::string message(int code) const override { return ::gai_strerror(code); }
};

// What getaddrinfo finds for `name`, or the error it reports.
std::error_code Resolve(const std::string& name, std::vector<tcp::endpoint>& found) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(name.c_str(), "0", &hints, &list);
    if (status == EAI_SYSTEM) return {errno, std::system_category()};
    if (status != 0) return {status, NameResolver::Category()};
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        tcp::endpoint endpoint;
        if (entry->ai_addrlen > endpoint.capacity()) continue;
        std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
        endpoint.resize(entry->ai_addrlen);
        found.push_back(endpoint);
    }
    ::freeaddrinfo(list);
    return {};
}

}  // namespace

void NameResolver::Start(std::string name, Handler done) {
    std::thread([name = std::move(name), done = std::move(done)] {
        std::vector<tcp::endpoint> found;
        const std::error_code error = Resolve(name, found);
        done(error, std::move(found));
    }).detach();
}

const std::error_category& NameResolver::Category() {
    static const ResolverCategory category;
    return category;
}

}  // namespace morvane
