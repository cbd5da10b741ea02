// The component's creatable classes and the bodies of its C entry points.
#include <exception>

#include "automation/bridge.h"
#include "script/script_control.h"
#include "shell/hspi.h"
#include "util/stopwatch.h"

namespace corvane {

using automation::Args;
using automation::Error;
using automation::Object;

namespace {

// The factory of one class: "CreateInstance" (no arguments) makes a new object.
class Factory : public Object {
 public:
  using Create = Ref<Object> (*)();
  explicit Factory(Create create) : create_(create) {}

  Variant Invoke(std::string_view name, automation::CallKind kind, Args args) override {
    if (!automation::EqualsNoCase(name, "CreateInstance") || automation::IsPut(kind))
      throw Error(automation::err::kMemberNotSupported);
    automation::ExpectArgs(args, 0);
    return Variant(create_());
  }
  std::string TypeName() const override { return "ClassFactory"; }

 private:
  Create create_;
};

Ref<Object> NewHspi() {
  // The include scripts' engine ("Compatibility") is made by CreateObject.
  script::RegisterScriptControl();
  return automation::MakeRef<hspi>(ComponentState());
}
Ref<Object> NewStopWatch() { return automation::MakeRef<util::StopWatch>(); }

}  // namespace

Ref<Object> ClassFactory(std::string_view class_id) {
  const std::string prefix = std::string(kLibraryName) + ".";
  if (automation::EqualsNoCase(class_id, prefix + "hspi")) return automation::MakeRef<Factory>(&NewHspi);
  if (automation::EqualsNoCase(class_id, prefix + "StopWatch")) return automation::MakeRef<Factory>(&NewStopWatch);
  return {};
}

namespace component {

int32_t GetClassObject(const char* class_id, cv_object** factory) {
  if (!factory) return automation::err::kInvalidProcedureCall;
  *factory = nullptr;
  try {
    Ref<Object> f = ClassFactory(class_id ? class_id : "");
    if (!f) return automation::err::kCannotCreateObject;
    *factory = automation::Export(f);
    return 0;
  } catch (...) {
    try {
      int32_t number = automation::CurrentAsError().number();
      return number != 0 ? number : automation::err::kInternalError;
    } catch (...) {
      return automation::err::kInternalError;
    }
  }
}

int32_t CanUnloadNow() { return automation::LiveExports() == 0 ? 0 : 1; }

}  // namespace component

}  // namespace corvane
