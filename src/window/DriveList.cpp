/*
 * Lists the places a user can start browsing from, each with a text to show, a root path and a
 * kind. The first call of an accessor runs read(), which fills three parallel lists from the
 * override for tests if there is one, else from the machine. On Windows these are the logical
 * drives; elsewhere "/" comes first, then the home folder, then the mounted volumes that
 * IsSystemVolume() does not reject.
 */
#include "window/DriveList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <utility>

namespace window {

namespace {

std::optional<QList<DriveList::Drive>>& drivesOverride() {
    // A function-local static is made at first use, so the override works whatever the order in
    // which other statics are initialised.
    static std::optional<QList<DriveList::Drive>> drives;
    return drives;
}

// File systems that only the kernel or the system uses.
const QSet<QString>& pseudoFileSystems() {
    // Types are compared whole, so the fuse entries rule out just those two: a volume of type
    // "fuse.sshfs" is still listed.
    static const QSet<QString> types{
        QStringLiteral("autofs"),      QStringLiteral("binfmt_misc"), QStringLiteral("bpf"),
        QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),     QStringLiteral("configfs"),
        QStringLiteral("debugfs"),     QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("efivarfs"),    QStringLiteral("fusectl"),     QStringLiteral("fuse.lxcfs"),
        QStringLiteral("fuse.portal"), QStringLiteral("hugetlbfs"),   QStringLiteral("mqueue"),
        QStringLiteral("nsfs"),        QStringLiteral("overlay"),     QStringLiteral("proc"),
        QStringLiteral("pstore"),      QStringLiteral("ramfs"),       QStringLiteral("rpc_pipefs"),
        QStringLiteral("securityfs"),  QStringLiteral("selinuxfs"),   QStringLiteral("squashfs"),
        QStringLiteral("sysfs"),       QStringLiteral("tmpfs"),       QStringLiteral("tracefs"),
        QStringLiteral("nfsd"),        QStringLiteral("none"),
    };
    return types;
}

// Mount points of the system's own (reachable from "/" anyway), and the
// trees under which only the system mounts.
const QSet<QString>& systemMountPoints() {
    // These match exactly and not what lies below them: a volume at "/home" is left out, one at
    // "/home/data" is not.
    static const QSet<QString> paths{
        QStringLiteral("/bin"),  QStringLiteral("/boot"),  QStringLiteral("/etc"),
        QStringLiteral("/lib"),  QStringLiteral("/lib64"), QStringLiteral("/opt"),
        QStringLiteral("/root"), QStringLiteral("/sbin"),  QStringLiteral("/srv"),
        QStringLiteral("/tmp"),  QStringLiteral("/usr"),   QStringLiteral("/usr/local"),
        QStringLiteral("/var"),  QStringLiteral("/home"),
    };
    return paths;
}

bool isUnder(const QString& path, const QString& tree) {
    // The added slash keeps the match to whole path parts: "/dev/shm" is under "/dev", "/device"
    // is not.
    return path == tree || path.startsWith(tree + u'/');
}

QString textOf(const QString& path, const QString& volumeName) {
    // A volume named "USB" at "/mnt/usb" reads "/mnt/usb [USB]".
    return volumeName.isEmpty() ? path : path + QStringLiteral(" [") + volumeName + u']';
}

struct MachineDrive {
    DriveList::Drive drive;
    platform::DriveKind kind = platform::DriveKind::Unknown;
};

#ifdef _WIN32
// Every letter in use, ready or not: a drive without a medium stays in the
// tree and fails only when it is opened.
QList<MachineDrive> machineDrives(const QString&) {
    QList<MachineDrive> drives;
    for (const platform::Drive& drive : platform::LogicalDrives()) {
        const QString root = QString::fromUtf8(drive.root);
        // The text leaves out the trailing separator: a root of "C:\" with the volume name "Data"
        // shows as "C: [Data]".
        drives.append(
            {{root, textOf(root.left(2), QString::fromUtf8(drive.volumeName))}, drive.kind});
    }
    return drives;
}
#else
QString withSlash(const QString& path) {
    // The root folder already ends in a slash and must not become "//".
    return path.endsWith(u'/') ? path : path + u'/';
}

QList<MachineDrive> machineDrives(const QString& homePath) {
    QList<MachineDrive> drives;
    QSet<QString> seen;
    const auto add = [&](const QString& path, const QString& volumeName) {
        const QString clean = QDir::cleanPath(path);
        // The first entry for a path wins, so the order of the add() calls sets both the order of
        // the list and the text shown. The comparison is between clean paths, before withSlash()
        // adds the slash.
        if (clean.isEmpty() || seen.contains(clean)) {
            return;
        }
        seen.insert(clean);
        drives.append(
            {{withSlash(clean), textOf(clean, volumeName)}, platform::DriveKind::Unknown});
    };

    // "/" and the home folder skip the filter below, so they are listed even where it would reject
    // them, such as a "/" of type overlay or a home at "/root".
    add(QStringLiteral("/"), QStorageInfo::root().name());
    const QString home = QDir::cleanPath(homePath);
    const QStorageInfo homeVolume(home);
    // The home folder gets a volume name only if it is itself a mount point. Otherwise a home such
    // as "/home/user" on the root volume would bear that volume's name.
    add(home,
        homeVolume.isValid() && homeVolume.rootPath() == home ? homeVolume.name() : QString());

    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString rootPath = QDir::cleanPath(volume.rootPath());
        if (!volume.isValid() || !volume.isReady() ||
            DriveList::IsSystemVolume(QString::fromLatin1(volume.fileSystemType()), rootPath) ||
            !QFileInfo(rootPath).isDir()) {
            continue; // a file bind-mounted in place (a container's /etc/hosts) is no drive
        }
        add(rootPath, volume.name());
    }
    return drives;
}
#endif

} // namespace

// Only the override and the home path are fetched here; asking the system for its volumes waits
// until read().
DriveList::DriveList(QObject* parent)
    : QObject(parent), given_(drivesOverride()), home_(QDir::homePath()) {}

void DriveList::read() const {
    if (read_) {
        return;
    }
    // Later calls return at the check above, so the lists are not filled twice. Each loop appends
    // to all three lists together, which keeps index i on the same drive in each.
    read_ = true;
    if (given_) {
        for (const Drive& drive : *given_) {
            items_ << drive.text;
            roots_ << drive.root;
            kinds_ << platform::DriveKind::Unknown;
        }
        return;
    }
    for (const MachineDrive& machine : machineDrives(home_)) {
        items_ << machine.drive.text;
        roots_ << machine.drive.root;
        kinds_ << machine.kind;
    }
}

int DriveList::listCount() const {
    read();
    return static_cast<int>(items_.size());
}

QString DriveList::list(int i) const {
    read();
    // value() gives an empty string for an index outside the list, so callers need no range check.
    return items_.value(i);
}

QString DriveList::root(int i) const {
    read();
    return roots_.value(i);
}

platform::DriveKind DriveList::kind(int i) const {
    read();
    // The explicit default makes an index outside the list Unknown rather than the enum's zero
    // value.
    return kinds_.value(i, platform::DriveKind::Unknown);
}

// The constructor looks at the override, so it has to be set before the DriveList is made. An
// empty optional brings back the machine's drives.
void DriveList::SetDrivesForTesting(std::optional<QList<Drive>> drives) {
    drivesOverride() = std::move(drives);
}

// Any one match is enough, by type, by exact path or by tree: "/boot/efi" is rejected through the
// "/boot" tree whatever its type.
bool DriveList::IsSystemVolume(const QString& type, const QString& rootPath) {
    if (pseudoFileSystems().contains(type) || systemMountPoints().contains(rootPath)) {
        return true;
    }
    for (const QString& tree :
         {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
          QStringLiteral("/snap"), QStringLiteral("/boot"), QStringLiteral("/var/lib")}) {
        if (isUnder(rootPath, tree)) {
            return true;
        }
    }
    // /run holds the system's own mounts, but removable media appear under
    // /run/media/<user>.
    return isUnder(rootPath, QStringLiteral("/run")) &&
           !rootPath.startsWith(QStringLiteral("/run/media/"));
}

} // namespace window
