/*
 * Maps a source number to its folder name and back. The extra empty entry after the three names
 * gives an out-of-range number a reference it can return.
 */
#include "ecuReprogram/reprograminfo.h"

const QString& reprogSourceName(int source)
{
    static const QString kNames[kReprogSourceCount + 1] = {QStringLiteral("server"), QStringLiteral("sd"),
                                                           QStringLiteral("pc"), QString()};
    return (source >= 0 && source < kReprogSourceCount) ? kNames[source] : kNames[kReprogSourceCount];
}

int reprogSourceOf(const QString& name)
{
    for (int source = 0; source < kReprogSourceCount; ++source)
        if (name == reprogSourceName(source))
            return source;
    return -1;
}
