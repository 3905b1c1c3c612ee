// The Wine-like mapping of Windows paths onto POSIX paths that the host backend's files share:
// drive Z: is the root, backslash is the separator; other drives and UNC paths do not exist.
#pragma once

#include "platform/Platform.h"

#include <string>

namespace zanvo::platform {

// A Windows path as a POSIX path; false for paths that cannot exist here.
bool ToPosixPath(const String& path, std::string& out);
// A POSIX path as the Windows path "Z:\...".
String FromPosixPath(const std::string& path);

} // namespace zanvo::platform
