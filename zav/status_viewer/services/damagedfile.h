#pragma once

#include <QString>

// A user file that cannot be read (trigger settings, chart layouts, the
// power page's load settings, the settings file) is never deleted: the
// damaged file is kept beside it under the first free name of
// "<name>.bad", "<name>.bad.2", "<name>.bad.3", ... so a damage that comes
// again never replaces a copy kept before. Once kMaxDamagedCopies names are
// taken no further copy is made, and the damaged file stays where it is.
namespace zav::viewer {

inline constexpr int kMaxDamagedCopies = 100;

// The first free name for a copy of the file at path; empty when every one
// of the kMaxDamagedCopies names is taken.
QString freeDamagedCopyPath(const QString& path);

// Moves the damaged file aside to freeDamagedCopyPath(path) (a rename: the
// bytes are kept as they are and no room is needed). Returns the copy's
// path, or empty when the file stays where it was.
QString moveDamagedFileAside(const QString& path);

// Copies the damaged file to freeDamagedCopyPath(path), leaving it in
// place. Returns the copy's path, or empty when no copy could be made.
QString copyDamagedFile(const QString& path);

}  // namespace zav::viewer
