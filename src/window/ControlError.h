// A control operation that cannot be carried out (a drive that is not ready,
// a folder that cannot be opened). It passes up to the caller's handler.
#pragma once

#include <stdexcept>

namespace window {

class ControlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace window
