#pragma once

#include <cstddef>

// Counts the bytes that this test program holds through operator new, so that a test can check
// that a transfer of any size keeps only a bounded amount of memory.
namespace morvane::test {

[[nodiscard]] std::size_t LiveHeapBytes();
[[nodiscard]] std::size_t PeakHeapBytes();
// Starts a new peak from the bytes live now.
void ResetHeapPeak();

}  // namespace morvane::test
