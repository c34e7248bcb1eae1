#pragma once

#include <stdexcept>

namespace morvane::audit {

// A file of the audit cannot be read, parsed or rewritten; what() says why, without the file's
// name, which the caller adds.
class AuditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace morvane::audit
