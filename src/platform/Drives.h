// The drives of a Windows machine, by drive letter. The kinds are plain
// values everywhere; LogicalDrives exists on Windows only.
#pragma once

#include <string>
#include <vector>

namespace platform {

// What kind of medium a drive letter stands for.
enum class DriveKind {
    Unknown,   // the system cannot tell, or the letter has no root folder
    Removable, // a floppy, a memory stick or a card
    Fixed,     // a hard disk
    Network,   // a share mapped to a letter
    CdRom,     // a CD or DVD drive
    RamDisk,   // memory set up as a disk
};

// One drive letter in use.
struct Drive {
    std::string root; // the letter, ":" and "\", such as "C:\"
    DriveKind kind = DriveKind::Unknown;
    std::string volumeName; // UTF-8; empty when it has none or is not ready
    bool ready = false;     // a medium is in and its volume can be read
};

// The machine's drive letters in use, from A to Z. A drive without a medium
// is listed too (not ready); asking never brings up the system's "insert a
// disk" box.
std::vector<Drive> LogicalDrives();

} // namespace platform
