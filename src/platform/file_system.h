// "Scripting.FileSystemObject": reading the host's files.
//
// Late-bound members (paths in the host's form, see host_path.h):
//   FileExists(path)            True for a file; a folder is no file
//   FolderExists(path)          True for a folder
//   GetFile(path)               a File: Size (bytes), Name, Path; error 53
//                               for a missing file or a folder
//   OpenTextFile(path [, iomode [, create [, format]]])
//                               a TextStream for reading (iomode 1, the
//                               default; other modes raise error 5); error
//                               53 as for GetFile. The format is ignored:
//                               text is always decoded as text_decode.h says.
// TextStream: ReadAll, ReadLine (a line ends at LF or CR LF, which are not
// returned), SkipLine, AtEndOfStream, Close. Reading at the end raises error
// 62 "Input past end of file" (so ReadAll of an empty file does); any use
// after Close raises error 54 "Bad file mode".
//
// Every file access goes through the platform seam; each member looks at
// its file once, and texts of unchanged files come from memory (see
// site_files.h).
#pragma once

#include "automation/variant.h"

namespace corvane::platform {

automation::Ref<automation::Object> NewFileSystemObject();

}  // namespace corvane::platform
