#pragma once

#include <optional>
#include <string>

namespace morvane {

// Why the shared object at `path` cannot be mapped safely, or none when it can: it must be a
// regular file, an ELF shared object of the running program's class, byte order and machine, whose
// program headers and every loadable segment lie within the file. dlopen maps segments past the
// end of a file that was cut short, and touching them then ends the process with SIGBUS.
//
//   ElfDamage("/dev/null") == "it is not a regular file"
[[nodiscard]] std::optional<std::string> ElfDamage(const std::string& path);

}  // namespace morvane
