// The include directives of the host's include files, found and cut out.
//
// An include file names the files it needs with directives such as
//   <!-- #include file="includes/menu.asp" -->
// The scan looks for "#include" in any letter case; the file name is the text
// between the next two double quotes after it, with leading and trailing
// blanks removed. Each directive, from "#include" through its closing quote,
// is cut out of the text (the rest of its line stays), and the name is handed
// to the caller in the order the directives stand. An "#include" that is not
// followed by two double quotes is left in the text and the scan goes on
// after it.
//
// In an HTML include every "/" of a name becomes "\", and a name that
// contains "..\Scripts" (any letter case) names a file of the host's script
// folder: every "..\Scripts" is removed from it. In a script file names are
// taken as written and always name script files.
//
// Pure text work, no files: the loader (script_host.h) reads and resolves.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane::chrome {

enum class IncludeRule {
  Html,    // resolved from the host's HTML folder
  Script,  // resolved from the host's script folder
};

struct IncludeName {
  std::string name;
  IncludeRule rule;
};

// Cuts every directive out of `text` (a file read by `kind`'s rule) and
// calls `include` for each, first to last. Returns the text without them.
std::string CutIncludeDirectives(std::string text, IncludeRule kind,
                                 const std::function<void(const IncludeName&)>& include);

// Position of `what` in `text` at or after `from`, ASCII letters compared
// without regard to case; npos when absent.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0);

}  // namespace corvane::chrome
