// Starts a program and prints the milliseconds from its start until the last map of a top-level
// window within its first SETTLE_SECONDS (the window that stays: a program that makes its window
// anew, as Morvane once did when its web engine joined, is timed to the second map), then ends
// it (SIGTERM) and waits for it. With SETTLE_SECONDS 0 the first map counts. Run the X server
// with -noreset: a server that resets when its last client leaves refuses the next run's
// connection for a moment.
// Usage: StartupProbe SETTLE_SECONDS PROGRAM [ARGS...]
// Built and run by bench/startup.sh; not part of the CMake build.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

static bool IsMap(const xcb_generic_event_t* e) {
    return (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
           !reinterpret_cast<const xcb_map_notify_event_t*>(e)->override_redirect;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const unsigned settle = static_cast<unsigned>(std::atoi(argv[1]));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    auto mappedAt = start;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool mapped = IsMap(e);
        std::free(e);
        if (mapped) break;
    }
    mappedAt = std::chrono::steady_clock::now();
    const auto end = mappedAt + std::chrono::seconds(settle);
    while (std::chrono::steady_clock::now() < end) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if (IsMap(e)) mappedAt = std::chrono::steady_clock::now();
            std::free(e);
        }
        usleep(2000);
    }
    std::printf("%.1f\n", std::chrono::duration<double, std::milli>(mappedAt - start).count());
    std::fflush(stdout);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    return 0;
}
