#pragma once

#include "app/guard/InstanceLock.h"

namespace morvane {

// What a start does when another instance of this user runs (`lock` is HeldByThisUser): it asks
// that instance's window on this display to become active and ends with 0. When no such window
// can be found, it asks the running instance for its display: the same display as this one means
// its window is not shown yet, and is waited for a few seconds; otherwise it prints one line on
// standard error, naming the running instance's display when it could be learnt, and ends with 1.
//
//   if (lock.State() == InstanceLock::Status::HeldByThisUser) return AnswerSecondStart(lock);
[[nodiscard]] int AnswerSecondStart(const InstanceLock& lock);

}  // namespace morvane
