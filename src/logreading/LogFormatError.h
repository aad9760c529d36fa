// The one failure of log reading: the log does not have the expected form.
// It passes up from the reading primitives to the parser's handlers, which
// report it as "Invalid logfile format".
#pragma once

#include <stdexcept>

namespace logreading {

class LogFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace logreading
