// Preloaded into a process, makes every listen() wait 20 ms first: it widens the moment between
// a socket's bind and its listen, in which a start that probes the name is refused.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cstring>
#include <ctime>

extern "C" int listen(int fd, int backlog) {
    using Listen = int (*)(int, int);
    Listen real = nullptr;
    void* symbol = dlsym(RTLD_NEXT, "listen");
    std::memcpy(&real, &symbol, sizeof(real));
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
    return real == nullptr ? -1 : real(fd, backlog);
}
