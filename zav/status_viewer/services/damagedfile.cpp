/*
 * Finds a free ".bad" name beside a damaged file and moves or copies the file there, logging each
 * outcome. Both paths use freeDamagedCopyPath and so share one numbering.
 */
#include "services/damagedfile.h"

#include "services/viewerlog.h"

#include <QFile>
#include <QFileInfo>

namespace zav::viewer {

QString freeDamagedCopyPath(const QString& path)
{
    for (int copy = 1; copy <= kMaxDamagedCopies; ++copy) {
        // For "a.xml" the names tried are "a.xml.bad", then "a.xml.bad.2", up to "a.xml.bad.100".
        const QString candidate = path + (copy == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(copy));
        // exists() follows links, so a dangling symlink reads as absent; the isSymLink test keeps
        // such a name from being taken.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return QString();
}

QString moveDamagedFileAside(const QString& path)
{
    const QString copy = freeDamagedCopyPath(path);
    if (copy.isEmpty()) {
        ZLOG() << "no free name for a copy of the damaged" << path << "; it is left as it is";
        return QString();
    }
    if (!QFile::rename(path, copy)) {
        ZLOG() << "the damaged" << path << "could not be moved to" << copy << "; it is left as it is";
        return QString();
    }
    ZLOG() << "the damaged" << path << "is kept as" << copy;
    return copy;
}

QString copyDamagedFile(const QString& path)
{
    const QString copy = freeDamagedCopyPath(path);
    if (copy.isEmpty()) {
        ZLOG() << "no free name for a copy of the damaged" << path;
        return QString();
    }
    if (!QFile::copy(path, copy)) {
        ZLOG() << "a copy of the damaged" << path << "could not be written to" << copy;
        return QString();
    }
    return copy;
}

}  // namespace zav::viewer
