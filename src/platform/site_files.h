// What the file system object learns about the site's files between
// requests: one stat per look at a file, and the texts of files kept in
// memory while that stat shows the same version of the file.
//
// A kept text is used only while the file's size, dates of change, inode and
// device are the ones it was read with, and only once the file has been left
// alone for two seconds before it was read (its change time at least that
// old: file dates are coarser than the clock, so a file changed twice in
// quick succession could keep its marks).
// A platform that gives no marks (FileStamp::marked false) has every text
// read afresh. Everything kept is dropped when another platform is installed.
#pragma once

#include <string>

#include "platform/platform.h"

namespace corvane::platform {

// While a FileLook is held, the first look at each path is kept and answers
// every later look at it on this thread, so the steps of one read (is it
// there, its size, its text) see one version and cost one stat. Looks nest.
class FileLook {
 public:
  FileLook();
  ~FileLook();
  FileLook(const FileLook&) = delete;
  FileLook& operator=(const FileLook&) = delete;
};

// One look at a path of this system (see FileLook).
FileStamp LookAt(const std::string& local_path, Platform& platform = Current());

// The text of the file `stamp` (a look that found a file) was taken of,
// decoded as text_decode.h says; the kept text when the file is unchanged.
// Throws as Platform::ReadAllText.
std::string ReadText(const std::string& local_path, const FileStamp& stamp, Platform& platform = Current());

// Whether a stamp taken at `taken_ns` (FileClock) tells this version of the
// file apart from every later one.
bool Settled(const FileStamp& stamp, int64_t taken_ns);

// Drops every kept text.
void ForgetFileTexts();

}  // namespace corvane::platform
