// Delays every packet of an NFQUEUE queue by a fixed time, in user space, for kernels without
// netem: bench/lookup_scale.sh sends all loopback output through queue 0 (iptables-legacy, in a
// network namespace of its own), so each direction waits DELAY and a round trip twice that.
// Packets keep their order. Runs until killed; needs CAP_NET_ADMIN.
//
//   nfqueue_delay 10      (milliseconds; queue 0)
#include <arpa/inet.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
    std::uint32_t id;
    Clock::time_point due;
};

std::deque<Held> g_held;
Clock::duration g_delay;

int Queue(nfq_q_handle*, nfgenmsg*, nfq_data* packet, void*) {
    const nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(packet);
    if (header != nullptr) g_held.push_back({ntohl(header->packet_id), Clock::now() + g_delay});
    return 0;
}

void ReleaseDue(nfq_q_handle* queue) {
    const auto now = Clock::now();
    while (!g_held.empty() && g_held.front().due <= now) {
        nfq_set_verdict(queue, g_held.front().id, NF_ACCEPT, 0, nullptr);
        g_held.pop_front();
    }
}

int Timeout() {
    if (g_held.empty()) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(g_held.front().due - Clock::now());
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count());
}

}  // namespace

int main(int argc, char** argv) {
    g_delay = std::chrono::milliseconds(argc > 1 ? std::atoi(argv[1]) : 10);
    nfq_handle* handle = nfq_open();
    nfq_q_handle* queue = handle != nullptr ? nfq_create_queue(handle, 0, Queue, nullptr) : nullptr;
    if (queue == nullptr || nfq_set_mode(queue, NFQNL_COPY_META, 0) < 0) {
        std::perror("nfqueue");
        return 1;
    }
    nfq_set_queue_maxlen(queue, 65536);
    const int fd = nfq_fd(handle);
    int size = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    std::puts("ready");
    std::fflush(stdout);
    char buffer[65536];
    for (;;) {
        pollfd wanted{fd, POLLIN, 0};
        if (poll(&wanted, 1, Timeout()) > 0) {
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
                nfq_handle_packet(handle, buffer, static_cast<int>(n));
            }
        }
        ReleaseDue(queue);
    }
}
