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
// marker file ".zav-sdcard-mounted" written by the stand-in; only the marker
// says "mounted" (an empty or leftover folder never does). While "not
// mounted" the card's files wait in DevicePaths::map("/dev/mmcblk1p1"), and
// the mount point holds nothing of them, just as on the device. The stand-in
// plays the two device commands: insert() stands for mounting, and after a
// successful "umount" command eject() moves the card's files back out of the
// mount point.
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

namespace standIn {
// Where a not-mounted card's files wait (desktop): the folder that stands
// for the partition device, cardDevice().
QString cardFolder();
// Mounts the simulated card (creating an empty card when there is none).
bool insert();
// Unmounts it: the marker goes, the files move back to the card folder.
bool eject();
}  // namespace standIn

}  // namespace sdcard
