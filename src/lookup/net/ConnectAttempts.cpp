#include "lookup/net/ConnectAttempts.h"

#include <asio/error.hpp>
#include <asio/post.hpp>

namespace morvane {

using tcp = asio::ip::tcp;

std::vector<tcp::endpoint> InterleaveFamilies(const std::vector<tcp::endpoint>& found) {
    if (found.empty()) return {};
    const bool firstIsV6 = found.front().address().is_v6();
    std::vector<tcp::endpoint> first, second;
    for (const tcp::endpoint& e : found) (e.address().is_v6() == firstIsV6 ? first : second).push_back(e);
    std::vector<tcp::endpoint> ordered;
    ordered.reserve(found.size());
    for (std::size_t i = 0; i < first.size() || i < second.size(); ++i) {
        if (i < first.size()) ordered.push_back(first[i]);
        if (i < second.size()) ordered.push_back(second[i]);
    }
    return ordered;
}

ConnectAttempts::ConnectAttempts(asio::io_context& io, tcp::socket& winner, std::vector<tcp::endpoint> endpoints,
                                 Done done)
    : m_io(io), m_winner(winner), m_endpoints(std::move(endpoints)), m_delay(io), m_done(std::move(done)) {}

std::shared_ptr<ConnectAttempts> ConnectAttempts::Start(asio::io_context& io, tcp::socket& winner,
                                                        const std::vector<tcp::endpoint>& endpoints, Done done) {
    auto attempts = std::make_shared<ConnectAttempts>(io, winner, InterleaveFamilies(endpoints), std::move(done));
    if (endpoints.empty()) {  // nothing to try: fail at once rather than wait for a limit
        asio::post(io, [attempts] { attempts->Finish(asio::error::host_not_found); });
        return attempts;
    }
    attempts->StartNext();
    return attempts;
}

// Starts the next address's attempt and arms the delay after which the one after it starts.
void ConnectAttempts::StartNext() {
    const std::size_t index = m_attempts.size();
    if (m_finished || index >= m_endpoints.size()) return;
    auto socket = std::make_unique<tcp::socket>(m_io);
    socket->async_connect(m_endpoints[index], [self = shared_from_this(), index](std::error_code error) {
        self->Answered(index, error);
    });
    m_attempts.push_back(std::move(socket));
    ++m_pending;
    m_delay.expires_after(kAttemptDelay);
    m_delay.async_wait([self = shared_from_this(), index](std::error_code error) {
        // Only the delay armed by the latest attempt counts; a cancelled or older one does not.
        if (!error && index + 1 == self->m_attempts.size()) self->StartNext();
    });
}

void ConnectAttempts::Answered(std::size_t attempt, std::error_code error) {
    --m_pending;
    if (m_finished) return;
    if (!error) {
        m_winner = std::move(*m_attempts[attempt]);
        Finish({});
        return;
    }
    m_lastError = error;
    std::error_code ignored;
    m_attempts[attempt]->close(ignored);
    if (m_attempts.size() < m_endpoints.size()) {
        if (attempt + 1 == m_attempts.size()) StartNext();  // the latest failed: no need to wait
    } else if (m_pending == 0) {
        Finish(m_lastError);
    }
}

void ConnectAttempts::Cancel() {
    if (!m_finished) Finish(asio::error::operation_aborted);
}

// Closes every attempt but the winner's (already moved out) and reports once.
void ConnectAttempts::Finish(std::error_code error) {
    m_finished = true;
    m_delay.cancel();
    for (auto& socket : m_attempts) {
        std::error_code ignored;
        socket->close(ignored);
    }
    m_done(error);
}

}  // namespace morvane
