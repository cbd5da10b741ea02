// Stands in for the runtime library until its sources are in the tree: no
// built-ins, no constants.
#include "script/library.h"

namespace corvane::script {

LibraryContext::LibraryContext() : rnd_seed(0x50000) {}

const Builtin* FindBuiltin(std::string_view) { return nullptr; }
const Variant* FindConstant(std::string_view) { return nullptr; }

const Variant& Missing() {
  static const Variant missing;
  return missing;
}
bool IsMissing(const Variant&) { return false; }

automation::Ref<automation::Object> NewRegExp() { throw automation::Error(automation::err::kCannotCreateObject); }

}  // namespace corvane::script
