// The runner's `WScript` object, as the platform's command-line script host
// offers it: Echo, Arguments, Quit, StdOut, StdErr, ScriptName,
// ScriptFullName, CreateObject.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "automation/object.h"
#include "automation/variant.h"

namespace corvane::script {

struct WScriptHost {
  std::string script_name;       // the file name without its folder
  std::string script_full_name;  // as given on the command line
  std::vector<std::string> arguments;
  std::ostream* out;
  std::ostream* err;
  std::function<automation::Variant(const std::string&)> create_object;
};

automation::Ref<automation::Object> MakeWScript(WScriptHost host);

// A value as Echo writes it: booleans as -1 and 0, Null as "null".
std::string EchoText(const automation::Variant& v);

}  // namespace corvane::script
