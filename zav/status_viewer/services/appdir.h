#pragma once

// The application folder (DevicePaths::appDir) as the viewer's Qt code uses it.

#include "platform/device_paths.h"

#include <QString>

namespace zav::viewer {

inline QString appDir()
{
    return QString::fromStdString(zav::platform::DevicePaths::appDir());
}

}  // namespace zav::viewer
