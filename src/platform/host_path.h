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
//
// A path that needed names matched is remembered with the folders that were
// listed for it, and used again while one look at each shows it unchanged
// (any entry added, removed or renamed in a folder changes its marks) and
// the result is still there, or still missing.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace corvane::platform {

std::string LocalPath(std::string_view host_path, Platform& platform = Current());

// The local path and the look at it that the lookup ended with.
struct ResolvedPath {
  std::string path;
  FileStamp stamp;
};
ResolvedPath ResolveHostPath(std::string_view host_path, Platform& platform = Current());

}  // namespace corvane::platform
