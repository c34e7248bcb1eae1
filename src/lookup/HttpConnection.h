#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One blocking TCP connection with a fixed receive buffer. Lines and bodies are read through
// the buffer, so a connection holds kBufferSize bytes whatever the server sends. Failures of
// resolving, connecting and writing throw FetchError.
class HttpConnection {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    enum class LineStatus { Ok, TooLong, Closed };

    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Resolves `host` (IPv6 literals in brackets) and connects to the first address that answers.
    void Open(std::string_view host, std::string_view port);
    void Close();
    [[nodiscard]] bool IsOpenTo(std::string_view host, std::string_view port) const;
    // Open, nothing buffered, and the peer has neither closed it nor sent anything unasked.
    [[nodiscard]] bool IsUsable() const;

    void Write(std::string_view bytes);  // also starts counting received bytes anew
    [[nodiscard]] bool ReceivedAny() const { return m_receivedSinceWrite > 0; }

    // Reads one line, handing it back without its LF or CR LF ending; valid until the next read.
    // TooLong when it is longer than `maxLength` bytes; Closed when the connection ends (or breaks)
    // first.
    LineStatus ReadLine(std::string_view& line, std::size_t maxLength);
    // Reads and drops exactly `count` bytes; false when the connection ends first.
    bool Discard(std::uint64_t count);
    // Reads and drops everything up to the end of the connection; false when it breaks instead.
    bool DiscardToClose();

private:
    // Reads more bytes behind the buffered ones; false at the end of the connection or an error.
    bool Fill();

    struct Socket;
    std::unique_ptr<Socket> m_socket;
    std::string m_host, m_port;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0, m_end = 0, m_scanned = 0;
    std::uint64_t m_receivedSinceWrite = 0;
    bool m_broken = false;  // the last read ended in an error rather than a clean close
};

}  // namespace morvane
