/*
 * Gives scripts read access to files: tests for existence, a file's name, path and size, and the
 * reading of text. Path arguments go through ResolveHostPath, whose result pairs a local path with
 * a stamp telling files from folders. GetFile keeps just the path in a File, so the size is looked
 * up when asked for. OpenTextFile has the text read at once into a TextStream, which from then on
 * works in memory and does not see later changes to the file.
 */
#include "platform/file_system.h"

#include <limits>

#include "automation/dispatch.h"
#include "platform/host_path.h"
#include "platform/platform.h"
#include "platform/site_files.h"

namespace corvane::platform {

namespace {

using automation::Args;
using automation::Error;
using automation::ExpectArgs;
using automation::MakeRef;
using automation::MemberTable;
using automation::Variant;
namespace err = automation::err;

constexpr int32_t kBadFileMode = 54;
constexpr int32_t kInputPastEnd = 62;

// The local path of an existing file and the look that found it; error 53
// for anything else.
ResolvedPath ExistingFile(const Variant& host_path) {
  ResolvedPath found = ResolveHostPath(host_path.ToString());
  if (found.stamp.kind != FileStamp::kFile) throw Error(err::kFileNotFound);
  // The stamp goes back with the path because OpenTextFile passes both to ReadText.
  return found;
}

// Takes what follows the last slash: "site/a.txt" gives "a.txt", a path without a slash gives
// itself, and one ending in a slash gives empty text.
std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class File : public automation::Dispatchable<File> {
 public:
  explicit File(std::string path) : path_(std::move(path)) {}

  static const MemberTable<File>& Members() {
    static const auto table = MemberTable<File>()
                                  .Getter("Size",
                                          [](File& f, Args a) {
                                            ExpectArgs(a, 0);
                                            // The file may have changed or gone since GetFile, so
                                            // look again. Name and Path go on answering from the
                                            // stored path even then.
                                            const FileStamp now = LookAt(f.path_);
                                            if (now.kind != FileStamp::kFile) throw Error(err::kFileNotFound);
                                            // The size in the stamp is used only when marked is
                                            // set; otherwise the platform is asked.
                                            int64_t size = now.marked ? now.size : Current().FileSize(f.path_);
                                            // Sizes up to 2147483647 fit a 32-bit integer; from
                                            // 2147483648 on the result is a Double, which holds
                                            // whole numbers exactly up to 2^53.
                                            if (size <= std::numeric_limits<int32_t>::max())
                                              return Variant(static_cast<int32_t>(size));
                                            return Variant(static_cast<double>(size));
                                          })
                                  .Getter("Name",
                                          [](File& f, Args a) {
                                            ExpectArgs(a, 0);
                                            return Variant(NameOf(f.path_));
                                          })
                                  .Getter("Path", [](File& f, Args a) {
                                    ExpectArgs(a, 0);
                                    return Variant(f.path_);
                                  });
    return table;
  }
  std::string TypeName() const override { return "File"; }

 private:
  std::string path_;
};

class TextStream : public automation::Dispatchable<TextStream> {
 public:
  explicit TextStream(std::string text) : text_(std::move(text)) {}

  static const MemberTable<TextStream>& Members() {
    static const auto table = MemberTable<TextStream>()
                                  .Method("ReadAll",
                                          [](TextStream& t, Args a) {
                                            ExpectArgs(a, 0);
                                            // An empty text raises error 62 here, and so does a
                                            // second ReadAll, because pos_ already equals the
                                            // size.
                                            t.CheckReadable();
                                            Variant rest(t.text_.substr(t.pos_));
                                            t.pos_ = t.text_.size();
                                            return rest;
                                          })
                                  .Method("ReadLine",
                                          [](TextStream& t, Args a) {
                                            ExpectArgs(a, 0);
                                            return Variant(t.NextLine());
                                          })
                                  .Method("SkipLine",
                                          [](TextStream& t, Args a) {
                                            ExpectArgs(a, 0);
                                            // The line is dropped, but a closed or finished stream
                                            // still raises its error.
                                            t.NextLine();
                                            return Variant();
                                          })
                                  .Getter("AtEndOfStream",
                                          [](TextStream& t, Args a) {
                                            ExpectArgs(a, 0);
                                            // Being at the end is an answer here and not an error,
                                            // so CheckReadable would be the wrong test.
                                            if (t.closed_) throw Error(kBadFileMode, "Bad file mode");
                                            return Variant(t.pos_ >= t.text_.size());
                                          })
                                  .Method("Close", [](TextStream& t, Args a) {
                                    ExpectArgs(a, 0);
                                    // A second Close sets the same state again and raises nothing.
                                    t.closed_ = true;
                                    t.text_.clear();
                                    t.pos_ = 0;
                                    return Variant();
                                  });
    return table;
  }
  std::string TypeName() const override { return "TextStream"; }

 private:
  void CheckReadable() const {
    // Test closed_ first: Close empties the text, so the check below would report a closed stream
    // as past its end.
    if (closed_) throw Error(kBadFileMode, "Bad file mode");
    if (pos_ >= text_.size()) throw Error(kInputPastEnd, "Input past end of file");
  }
  // Returns the line at pos_ without its line end and moves pos_ behind it. From "a\r\nb" the
  // first call gives "a" and sets pos_ to 3, the second gives "b" and sets it to 4, the end. A
  // final newline adds no empty line: "a\n" is one line.
  std::string NextLine() {
    CheckReadable();
    size_t end = text_.find('\n', pos_);
    std::string line;
    if (end == std::string::npos) {
      line = text_.substr(pos_);
      pos_ = text_.size();
    } else {
      line = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return line;
  }

  std::string text_;
  // Offset of the next unread byte, from 0 to the size of text_.
  size_t pos_ = 0;
  bool closed_ = false;
};

// Holds no state of its own: the handlers ignore the object they are called on and work from their
// arguments.
class FileSystemObject : public automation::Dispatchable<FileSystemObject> {
 public:
  static const MemberTable<FileSystemObject>& Members() {
    static const auto table =
        MemberTable<FileSystemObject>()
            .Method("FileExists",
                    [](FileSystemObject&, Args a) {
                      ExpectArgs(a, 1);
                      // A folder at that path gives False, as its kind differs.
                      return Variant(ResolveHostPath(a[0].ToString()).stamp.kind == FileStamp::kFile);
                    })
            .Method("FolderExists",
                    [](FileSystemObject&, Args a) {
                      ExpectArgs(a, 1);
                      return Variant(ResolveHostPath(a[0].ToString()).stamp.kind == FileStamp::kFolder);
                    })
            .Method("GetFile",
                    [](FileSystemObject&, Args a) {
                      ExpectArgs(a, 1);
                      return Variant(MakeRef<File>(ExistingFile(a[0]).path));
                    })
            .Method("OpenTextFile", [](FileSystemObject&, Args a) {
              ExpectArgs(a, 1, 4);
              // An omitted or Empty mode counts as reading. The mode is checked before the path,
              // so a wrong one is reported even when the file is missing. A third and fourth
              // argument are accepted but not read.
              if (a.size() > 1 && !a[1].IsEmpty() && a[1].ToLong() != 1)
                throw Error(err::kInvalidProcedureCall, "Only reading (iomode 1) is supported");
              ResolvedPath file = ExistingFile(a[0]);
              return Variant(MakeRef<TextStream>(ReadText(file.path, file.stamp)));
            });
    return table;
  }
  std::string TypeName() const override { return "FileSystemObject"; }
};

}  // namespace

automation::Ref<automation::Object> NewFileSystemObject() { return MakeRef<FileSystemObject>(); }

}  // namespace corvane::platform
