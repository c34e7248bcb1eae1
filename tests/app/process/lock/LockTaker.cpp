// One start's take of the instance lock, for InstanceLockTest to run many at once.
// Usage: instance_lock_taker NAME
// Writes 'r' when ready, waits for one byte on standard input (the start signal), takes the lock
// NAME and writes its outcome: 'A' acquired, 'H' held by this user, 'U' unavailable. Then keeps
// the lock until it is killed (reading on would take the start signals of the others).
#include <unistd.h>

#include "app/guard/InstanceLock.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char go = 0;
    if (write(1, "r", 1) != 1 || read(0, &go, 1) != 1) return 1;
    const morvane::InstanceLock lock = morvane::InstanceLock::Take(argv[1]);
    const morvane::InstanceLock::Status state = lock.State();
    const char outcome = state == morvane::InstanceLock::Status::Acquired         ? 'A'
                         : state == morvane::InstanceLock::Status::HeldByThisUser ? 'H'
                                                                                  : 'U';
    if (write(1, &outcome, 1) != 1) return 1;
    for (;;) pause();
}
