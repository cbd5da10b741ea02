// corvane-vbs FILE.vbs [ARGS...]: runs a script the way the platform's
// command-line script host does, with a `WScript` object.
//
//   --timeout MS   stops the script after MS milliseconds (error on stderr)
//
// A syntax or runtime error prints "FILE(LINE, COLUMN) SOURCE NUMBER:
// DESCRIPTION" on standard error and exits with 1; WScript.Quit N exits with N.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/create_object.h"
#include "platform/platform.h"
#include "script/engine.h"
#include "script/runner/wscript.h"
#include "script/syntax_error.h"

namespace {

using namespace corvane;

int Usage() {
  std::cerr << "usage: corvane-vbs [--timeout MS] FILE.vbs [ARGS...]\n";
  return 2;
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Report(const std::string& file, const script::ErrorInfo& e) {
  std::cout.flush();
  std::cerr << file << "(" << e.line;
  if (e.column > 0) std::cerr << ", " << e.column;
  std::cerr << ") " << e.source << " " << e.number << ": " << e.description << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int32_t timeout_ms = 0;
  size_t i = 0;
  while (i < args.size() && args[i].rfind("--", 0) == 0) {
    if (args[i] == "--timeout" && i + 1 < args.size()) {
      char* end = nullptr;
      long ms = std::strtol(args[i + 1].c_str(), &end, 10);
      if (*end != '\0' || ms < 0 || ms > 0x7FFFFFFF) return Usage();
      timeout_ms = static_cast<int32_t>(ms);
      i += 2;
    } else if (args[i] == "--") {
      ++i;
      break;
    } else {
      return Usage();
    }
  }
  if (i >= args.size()) return Usage();
  std::string file = args[i++];
  std::string text;
  try {
    text = platform::Current().ReadAllText(file);
  } catch (const std::exception&) {
    std::cerr << file << ": cannot read the file\n";
    return 1;
  }

  script::Engine engine;
  script::WScriptHost host;
  host.script_name = BaseName(file);
  host.script_full_name = file;
  host.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  host.out = &std::cout;
  host.err = &std::cerr;
  host.create_object = [](const std::string& id) { return platform::CreateObject(id); };
  engine.AddObject("WScript", script::MakeWScript(std::move(host)));
  engine.SetBudget(0, timeout_ms);
  try {
    engine.AddCode(text);
  } catch (const script::QuitScript& q) {
    std::cout.flush();
    return q.exit_code;
  } catch (const automation::Error&) {
    Report(file, engine.LastError());
    return 1;
  }
  std::cout.flush();
  return 0;
}
