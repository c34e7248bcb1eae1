#include "lookup/net/NameResolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <asio/post.hpp>
#include <cstring>
#include <mutex>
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
std::error_code Resolve(const std::string& name, const std::string& port, std::vector<tcp::endpoint>& found) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(name.c_str(), port.c_str(), &hints, &list);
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

// Shared by the owner and the thread; `io` is null once abandoned.
struct NameResolver::Shared {
    Shared(asio::io_context& context, Handler handler) : io(&context), done(std::move(handler)) {}
    std::mutex mutex;
    asio::io_context* io;
    Handler done;
};

std::shared_ptr<NameResolver> NameResolver::Start(asio::io_context& io, std::string name, std::string port,
                                                  Handler done) {
    auto shared = std::make_shared<Shared>(io, std::move(done));
    std::thread([shared, name = std::move(name), port = std::move(port)] {
        std::vector<tcp::endpoint> found;
        const std::error_code error = Resolve(name, port, found);
        std::lock_guard lock(shared->mutex);
        if (shared->io == nullptr) return;
        asio::post(*shared->io,
                   [done = std::move(shared->done), error, found = std::move(found)] { done(error, found); });
    }).detach();
    return std::shared_ptr<NameResolver>(new NameResolver(shared));
}

void NameResolver::Abandon() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->io = nullptr;
}

const std::error_category& NameResolver::Category() {
    static const ResolverCategory category;
    return category;
}

}  // namespace morvane
