// The VBScript engine: the lexer, the parser and a run under a budget. Any
// text is tokenized or raises a syntax error; what parses runs until it ends,
// raises a runtime error or meets the budget, and the engine answers the
// next call afterwards.
//
// Objects: CreateObject makes only "Scripting.Dictionary"; the platform is
// the tests' recording one, so a script reaches no file and no program.
#include "automation/error.h"
#include "fuzz_input.h"
#include "platform/dictionary.h"
#include "script/engine.h"
#include "script/lexer.h"
#include "script/parser.h"
#include "script/syntax_error.h"
#include "support/fake_platform.h"

namespace {

using corvane::automation::Error;
using corvane::automation::Variant;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  corvane::testing::RecordingPlatform platform;
  corvane::platform::ScopedPlatform scoped{platform};

  bool tokens = false;
  try {
    auto list = corvane::script::Tokenize(text);
    FUZZ_CHECK(!list.empty() && list.back().type == corvane::script::Tok::End);
    for (const auto& t : list) FUZZ_CHECK(t.line >= 1 && t.column >= 1);
    tokens = true;
  } catch (const corvane::script::SyntaxError& e) {
    FUZZ_CHECK(e.line() >= 1 && e.column() >= 1);
  }
  bool parsed = false;
  try {
    (void)corvane::script::ParseUnit(text);
    parsed = true;
  } catch (const corvane::script::SyntaxError& e) {
    FUZZ_CHECK(e.line() >= 1);
  }
  FUZZ_CHECK(tokens || !parsed);
  if (!parsed) return 0;

  corvane::script::Engine engine;
  engine.SetBudget(20000, 2000);
  engine.SetObjectFactory([](const std::string& class_id) -> Variant {
    if (corvane::automation::EqualsNoCase(class_id, "Scripting.Dictionary"))
      return Variant(corvane::platform::NewDictionary());
    throw Error(429, "ActiveX component can't create object");
  });
  try {
    engine.AddCode(text);
    FUZZ_CHECK(engine.LastError().number == 0);
  } catch (const corvane::script::SyntaxError& e) {
    // The compiler's own errors (a name defined twice, say) come as syntax
    // errors too.
    FUZZ_CHECK(engine.LastError().number == e.number() && e.line() >= 1);
  } catch (const Error& e) {
    FUZZ_CHECK(engine.LastError().number == e.number());
  }
  // The engine stays usable.
  Variant v = engine.Eval("1 + 1");
  FUZZ_CHECK(v.ToLong() == 2);
  return 0;
}
