/*
 * Walks the system's bit mask of drive letters and asks each root for its type and its volume. A
 * failed volume query does not drop the drive: it stays in the list with ready false and an empty
 * name. The error mode guard must outlive the whole walk, because the volume query is what could
 * bring up a prompt.
 */
#include "Drives.h"
#include "WideText.h"

#include <utility>
#include <windows.h>

namespace platform {

namespace {

DriveKind kindOf(UINT type) {
    switch (type) {
    case DRIVE_REMOVABLE:
        return DriveKind::Removable;
    case DRIVE_FIXED:
        return DriveKind::Fixed;
    case DRIVE_REMOTE:
        return DriveKind::Network;
    case DRIVE_CDROM:
        return DriveKind::CdRom;
    case DRIVE_RAMDISK:
        return DriveKind::RamDisk;
    // Takes in DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR as well as values not listed here.
    default:
        return DriveKind::Unknown;
    }
}

// Keeps the system from asking for a medium while the drives are looked at:
// an empty CD drive fails quietly instead.
class QuietMediaErrors {
public:
    // The mode belongs to the calling thread, so other threads keep theirs, and the destructor
    // must run on the same thread to put the old one back.
    QuietMediaErrors() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_); }
    ~QuietMediaErrors() { ::SetThreadErrorMode(previous_, nullptr); }
    QuietMediaErrors(const QuietMediaErrors&) = delete;
    QuietMediaErrors& operator=(const QuietMediaErrors&) = delete;

private:
    DWORD previous_ = 0;
};

} // namespace

std::vector<Drive> LogicalDrives() {
    const QuietMediaErrors quiet;
    std::vector<Drive> drives;
    const DWORD letters = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((letters & (DWORD{1} << i)) == 0) {
            continue;
        }
        Drive drive;
        drive.root = {static_cast<char>('A' + i), ':', '\\'};
        const std::wstring root = Widen(drive.root);
        drive.kind = kindOf(::GetDriveTypeW(root.c_str()));
        wchar_t name[MAX_PATH + 1] = {};
        drive.ready = ::GetVolumeInformationW(root.c_str(), name, MAX_PATH + 1, nullptr, nullptr,
                                              nullptr, nullptr, 0) != 0;
        if (drive.ready) {
            drive.volumeName = Narrow(name);
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

} // namespace platform
