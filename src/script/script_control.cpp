#include "script/script_control.h"

#include <memory>
#include <set>
#include <string>

#include "automation/dispatch.h"
#include "platform/create_object.h"
#include "platform/platform.h"
#include "script/engine.h"

namespace corvane::script {

namespace {

using automation::Args;
using automation::Error;
using automation::ExpectArgs;
using automation::MakeRef;
using automation::Ref;
using automation::Variant;
namespace aerr = automation::err;

constexpr int32_t kKeyInUse = 457;

std::string WithLine(const ErrorInfo& e) {
  if (e.line <= 0) return e.description;
  return e.description + " (line " + std::to_string(e.line) + ")";
}

// The error object: a snapshot of the last error.
class ScriptError : public automation::Dispatchable<ScriptError> {
 public:
  explicit ScriptError(std::shared_ptr<ErrorInfo> info) : info_(std::move(info)) {}
  static const automation::MemberTable<ScriptError>& Members() {
    static const auto table =
        automation::MemberTable<ScriptError>()
            .Getter("Number", [](ScriptError& e, Args) { return Variant(e.info_->number); })
            .Getter("", [](ScriptError& e, Args) { return Variant(e.info_->number); })
            .Getter("Description", [](ScriptError& e, Args) { return Variant(e.info_->description); })
            .Getter("Source", [](ScriptError& e, Args) { return Variant(e.info_->source); })
            .Getter("Line", [](ScriptError& e, Args) { return Variant(int32_t{e.info_->line}); })
            .Getter("Column", [](ScriptError& e, Args) { return Variant(int32_t{e.info_->column}); })
            .Method("Clear", [](ScriptError& e, Args) {
              *e.info_ = ErrorInfo{};
              return Variant();
            });
    return table;
  }
  std::string TypeName() const override { return "Error"; }

 private:
  std::shared_ptr<ErrorInfo> info_;
};

// The global MsgBox of scripts run by the control.
class ScriptUI : public automation::Dispatchable<ScriptUI> {
 public:
  explicit ScriptUI(const bool* allow_ui) : allow_ui_(allow_ui) {}
  static const automation::MemberTable<ScriptUI>& Members() {
    static const auto table = automation::MemberTable<ScriptUI>().Method("MsgBox", [](ScriptUI& ui, Args a) {
      ExpectArgs(a, 1, 5);
      if (!*ui.allow_ui_) throw Error(aerr::kPermissionDenied);
      std::string title = a.size() >= 3 && !a[2].IsEmpty() ? a[2].ToString() : "VBScript";
      platform::Current().MessageBox(a[0].ToString(), title);
      return Variant(int16_t{1});  // vbOK
    });
    return table;
  }

 private:
  const bool* allow_ui_;
};

class ScriptControl : public automation::Dispatchable<ScriptControl> {
 public:
  ScriptControl() { Reset(); }
  // Released as late as the end of the process (the plug-in keeps its script
  // host for good), when the platform may already be gone: the engine's last
  // clean-up runs without a time limit, so it asks the platform for nothing.
  ~ScriptControl() override {
    if (engine_) engine_->SetBudget(0, 0);
  }

  static const automation::MemberTable<ScriptControl>& Members() {
    static const auto table =
        automation::MemberTable<ScriptControl>()
            .Property(
                "Language", [](ScriptControl& c, Args a) { ExpectArgs(a, 0); return Variant(c.language_); },
                [](ScriptControl& c, Args, const Variant& v) { c.SetLanguage(v.ToString()); })
            .Property(
                "AllowUI", [](ScriptControl& c, Args a) { ExpectArgs(a, 0); return Variant(c.allow_ui_); },
                [](ScriptControl& c, Args, const Variant& v) { c.allow_ui_ = v.ToBool(); })
            .Property(
                "Timeout", [](ScriptControl& c, Args a) { ExpectArgs(a, 0); return Variant(c.timeout_); },
                [](ScriptControl& c, Args, const Variant& v) { c.SetTimeout(v.ToLong()); })
            .Method("AddObject",
                    [](ScriptControl& c, Args a) {
                      ExpectArgs(a, 2, 3);
                      c.AddObject(a[0].ToString(), a[1], a.size() == 3 && a[2].ToBool());
                      return Variant();
                    })
            .Method("AddCode",
                    [](ScriptControl& c, Args a) {
                      ExpectArgs(a, 1);
                      std::string text = a[0].ToString();
                      c.Call([&] { c.engine_->AddCode(text); });
                      return Variant();
                    })
            .Method("ExecuteStatement",
                    [](ScriptControl& c, Args a) {
                      ExpectArgs(a, 1);
                      std::string text = a[0].ToString();
                      c.Call([&] { c.engine_->AddCode(text); });
                      return Variant();
                    })
            .Method("Eval",
                    [](ScriptControl& c, Args a) {
                      ExpectArgs(a, 1);
                      std::string text = a[0].ToString();
                      Variant result;
                      c.Call([&] { result = c.engine_->Eval(text); });
                      return result;
                    })
            .Method("Run",
                    [](ScriptControl& c, Args a) {
                      if (a.empty()) throw Error(aerr::kWrongArgumentCount);
                      std::string name = a[0].ToString();
                      Variant result;
                      c.Call([&] { result = c.engine_->Run(name, a.subspan(1)); });
                      return result;
                    })
            .Getter("Error", [](ScriptControl& c, Args) { return Variant(MakeRef<ScriptError>(c.error_)); })
            .Method("Reset", [](ScriptControl& c, Args) {
              c.Reset();
              return Variant();
            });
    return table;
  }
  std::string TypeName() const override { return "ScriptControl"; }

 private:
  void SetLanguage(const std::string& language) {
    if (!automation::EqualsNoCase(language, "VBScript"))
      throw Error(aerr::kInvalidProcedureCall, "The script language \"" + language + "\" is not available");
    language_ = "VBScript";
  }

  void SetTimeout(int32_t ms) {
    timeout_ = ms > 0 ? ms : -1;
    engine_->SetBudget(0, timeout_ > 0 ? timeout_ : 0);
  }

  void AddObject(const std::string& name, const Variant& object, bool add_members) {
    NeedLanguage();
    if (name.empty()) throw Error(aerr::kInvalidProcedureCall);
    Ref<automation::Object> o = object.ToObject();
    if (!o) throw Error(aerr::kObjectRequired);
    if (!names_.insert(automation::Lower(name)).second) throw Error(kKeyInUse);
    engine_->AddObject(name, std::move(o), add_members);
  }

  void NeedLanguage() const {
    if (language_.empty()) throw Error(aerr::kInvalidProcedureCall, "The script language is not set");
  }

  // One call into the engine: the outcome becomes the Error object's, and a
  // failure leaves with the script line in its description.
  template <class F>
  void Call(F&& f) {
    NeedLanguage();
    try {
      f();
      *error_ = ErrorInfo{};
    } catch (const Error&) {
      *error_ = engine_->LastError();
      throw Error(error_->number, WithLine(*error_), error_->source);
    }
  }

  void Reset() {
    engine_ = std::make_unique<Engine>();
    engine_->SetObjectFactory([](const std::string& class_id) { return platform::CreateObject(class_id); });
    engine_->AddObject("ScriptControlUI", MakeRef<ScriptUI>(&allow_ui_), true);
    engine_->SetBudget(0, timeout_ > 0 ? timeout_ : 0);
    names_ = {"scriptcontrolui"};
    *error_ = ErrorInfo{};
  }

  std::string language_;
  bool allow_ui_ = true;
  int32_t timeout_ = kDefaultTimeout;
  std::unique_ptr<Engine> engine_;
  std::set<std::string> names_;
  std::shared_ptr<ErrorInfo> error_ = std::make_shared<ErrorInfo>();
};

}  // namespace

Ref<automation::Object> NewScriptControl() { return MakeRef<ScriptControl>(); }

void RegisterScriptControl() { platform::RegisterObjectClass(kScriptControlClass, NewScriptControl); }

}  // namespace corvane::script
