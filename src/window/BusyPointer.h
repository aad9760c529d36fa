// The busy (hourglass) mouse pointer over the application while it lives;
// the normal pointer comes back when it goes, however the scope is left.
#pragma once

namespace window {

class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

} // namespace window
