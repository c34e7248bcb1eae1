#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The interface of the TLS module, libmorvane_tls.so: the one piece that links OpenSSL, loaded
// when a lookup first needs TLS (TlsModuleLoader.h), so that plain http never pays for loading
// OpenSSL. Program and module come from one build; nothing throws across their edge.
namespace morvane::tls {

enum class Progress {
    Done,
    WantRead,   // wait until the socket can be read, then call the same step again
    WantWrite,  // wait until it can be written, then call the same step again
    Closed,     // the peer ended the connection (with or without close_notify)
    Failed,     // see Channel::Failure
};

// One TLS client connection over a connected, non-blocking socket that the caller owns and
// closes after the channel is gone. No step blocks.
class Channel {
public:
    virtual ~Channel() = default;
    virtual Progress Handshake() = 0;
    virtual Progress Read(char* data, std::size_t size, std::size_t& got) = 0;
    // Writes all of `data` (put = size) or nothing yet.
    virtual Progress Write(const char* data, std::size_t size, std::size_t& put) = 0;
    // Handles what arrived since the last read that is no application data (TLS 1.3 session
    // tickets, key updates), then says whether anything is left: application data, part of a
    // record, a close, or bytes on the socket.
    [[nodiscard]] virtual bool HoldsUnreadData() = 0;
    // Why the last step failed: the certificate check's verdict when it refused the certificate,
    // else OpenSSL's reason.
    [[nodiscard]] virtual std::string Failure() const = 0;
    // Whether the last step failed because the certificate check refused the certificate.
    [[nodiscard]] virtual bool RefusedCertificate() const = 0;
};

// Whom a channel must reach: `name` is what the certificate must name (TlsPeerNameOf), sent as
// SNI unless it is an address; `sessionKey` names the host and port whose session it may resume.
struct Peer {
    std::string name;
    bool isAddress = false;
    std::string sessionKey;
};

// The TLS side of one HTTP client: its trust set-up and the sessions of the hosts it talked to.
class Client {
public:
    virtual ~Client() = default;
    // A channel over `socket` to `peer`; null, with `error` set, when OpenSSL refuses the name.
    virtual std::unique_ptr<Channel> Connect(int socket, const Peer& peer, std::string& error) = 0;
};

// The module's entry, exported by this name: a new client, or null with `error` set. The version
// in the name keeps a module of another build from being taken for this one.
using MakeClientFunction = Client* (*)(std::string& error);
inline constexpr const char* kMakeClientEntry = "morvane_tls_make_client_v2";

}  // namespace morvane::tls
