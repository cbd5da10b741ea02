// Paths in the host's form, as the page chrome and scripts build them:
// GetAppPath() & "\html\head.htm".
//
// `LocalPath` turns one into a path of this system. Backslashes are
// separators (as are slashes). A component that does not exist as written is
// matched against the names in its folder without regard to letter case
// (ASCII letters), so a site copied from a system whose file names ignore case
// keeps working; an exact name always wins, and among names that differ only
// in case the first in byte order is taken. From the first component that
// matches nothing on, the path stays as written: the result then names a
// missing file. Every look-up goes through the platform seam.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace corvane::platform {

std::string LocalPath(std::string_view host_path, Platform& platform = Current());

}  // namespace corvane::platform
