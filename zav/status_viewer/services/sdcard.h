#pragma once

#include <QByteArray>
#include <QString>

// The SD card's mount state, from a real mount check.
//
// On the device the card counts as mounted when the kernel's mount table
// (/proc/self/mounts) lists a file system mounted exactly at
// /media/mmc-mmcblk1p1.
//
// On the desktop there is no card: a stand-in simulates it as a folder.
// While "inserted and mounted", the card's files are in the mount-point
// folder DevicePaths::map("/media/mmc-mmcblk1p1"), which then holds the
// marker file ".zav-sdcard-mounted"; only the marker at the mount point says
// "mounted" (an empty or leftover folder never does). While "not mounted"
// the card's files (the marker among them) wait in
// DevicePaths::map("/dev/mmcblk1p1"), and the mount point holds nothing of
// them, just as on the device. The stand-in plays the two device
// commands: insert() stands for mounting, and after a successful "umount"
// command eject() moves the card's files back out of the mount point.
//
// As a mount table does, the stand-in makes the card appear and vanish at
// once: each of insert() and eject() is one rename of the card's folder with
// the marker inside it. The card carries the marker from its first insert
// on (it is written into the card's folder before the rename), so eject has
// nothing to do after its rename: whoever looks at the mount point sees the
// card with its marker or no card, never the card's files without the
// marker, even while a user's insert and the product's unmount cross.
// scripts/sdcard.sh does the same steps for a user at the shell; the two are
// one behaviour and change together.
namespace sdcard {

inline constexpr char kMountedMarker[] = ".zav-sdcard-mounted";
// The SD card's partition name.
inline constexpr char kCardPartition[] = "mmcblk1p1";

// Mount point on this machine.
QString mountPoint();
// The card's partition device on this machine ("/dev/mmcblk1p1" on the
// device): what mount and mkfs.vfat are given.
QString cardDevice();
bool isMounted();
// Whether a /proc/self/mounts text lists a mount exactly at mountPoint
// (octal escapes such as \040 decoded).
bool mountTableHasMountPoint(const QByteArray& mounts, const QByteArray& mountPoint);
// Whether path is a folder (not a link) on the file system of its parent
// folder, that is, nothing is mounted there. Asked of the folders
// themselves, whatever a mount table says or fails to say; false when they
// cannot be looked at.
bool isUnmountedFolder(const QString& path);

namespace standIn {
// Where a not-mounted card's files wait (desktop): the folder that stands
// for the partition device, cardDevice().
QString cardFolder();
// Mounts the simulated card (creating an empty card when there is none).
// A mount point holding files without the marker goes back to the card's
// place first (returnUnmarkedCard). False, and nothing moved, when the card
// cannot be mounted.
bool insert();
// Unmounts it: the card's folder moves back to the card's place, its marker
// with it. False, and the card still mounted, when the card's place holds
// files.
bool eject();

// What returnUnmarkedCard found at the mount point.
enum class MountPointState {
    Mounted,    // the marker is there: the card is mounted, nothing was done
    NoFiles,    // no folder, or an empty one
    MovedBack,  // files without the marker: moved to the card's place
    Left,       // files without the marker, and the card's place holds files
                // (or the move failed): left as they are
};
// A mount point that holds files without the marker may still be the card
// (its marker removed by hand, or left so by an earlier stand-in that took
// two steps): it never loses a file. It goes to the card's place in one rename when that
// place is missing or an empty folder, else it is left as it is. One log
// line says which (a mount point left is told once, not at every call).
// Deletes nothing.
MountPointState returnUnmarkedCard();
}  // namespace standIn

}  // namespace sdcard
