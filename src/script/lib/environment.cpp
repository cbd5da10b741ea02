// The engine's identity and its locale: ScriptEngine and its version
// functions, GetLocale and SetLocale.
#include "script/lib/support.h"

namespace corvane::script::lib {

namespace {

Variant ScriptEngine(Args, LibraryContext&) { return Variant("VBScript"); }
Variant MajorVersion(Args, LibraryContext&) { return Variant(int32_t{5}); }
Variant MinorVersion(Args, LibraryContext&) { return Variant(int32_t{8}); }
Variant BuildVersion(Args, LibraryContext&) { return Variant(int32_t{16384}); }

Variant GetLocale(Args, LibraryContext& ctx) { return Variant(ctx.locale); }

// SetLocale(lcid): a locale number or tag ("en-us", "de-de", "de"; 0 or ""
// for the system's, US English here); returns the one before. Locales
// other than US English and German raise 5.
Variant SetLocale(Args a, LibraryContext& ctx) {
  int32_t before = ctx.locale;
  if (IsNullArg(a, 0)) Raise(err::kInvalidUseOfNull);
  Variant v = ValueOf(a, 0);
  int32_t id;
  if (v.IsString() && !automation::ParseNumber(v.AsString())) {
    std::string tag = automation::Lower(v.AsString());
    if (tag.empty() || tag == "en-us" || tag == "en") id = kLocaleUsEnglish;
    else if (tag == "de-de" || tag == "de") id = kLocaleGerman;
    else Raise(err::kInvalidProcedureCall);
  } else {
    id = v.ToLong();
    if (id == 0 || id == 1024 || id == 2048) id = kLocaleUsEnglish;  // the system's and the user's
    if (id != kLocaleUsEnglish && id != kLocaleGerman) Raise(err::kInvalidProcedureCall);
  }
  ctx.locale = id;
  return Variant(before);
}

const Builtin kEnvironmentBuiltins[] = {
    {"ScriptEngine", 0, 0, ScriptEngine},
    {"ScriptEngineMajorVersion", 0, 0, MajorVersion},
    {"ScriptEngineMinorVersion", 0, 0, MinorVersion},
    {"ScriptEngineBuildVersion", 0, 0, BuildVersion},
    {"GetLocale", 0, 0, GetLocale},
    {"SetLocale", 0, 1, SetLocale},
};

}  // namespace

std::span<const Builtin> EnvironmentBuiltins() { return kEnvironmentBuiltins; }

}  // namespace corvane::script::lib
