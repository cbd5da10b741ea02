#include "script/runner/wscript.h"

#include <ostream>

#include "automation/dispatch.h"
#include "automation/enumeration.h"
#include "script/engine.h"

namespace corvane::script {

using automation::Args;
using automation::CallKind;
using automation::Error;
using automation::Lower;
using automation::Variant;
namespace aerr = automation::err;

namespace {

class Arguments : public automation::Object {
 public:
  explicit Arguments(std::vector<std::string> args) : args_(std::move(args)) {}
  Variant Invoke(std::string_view name, CallKind kind, Args a) override {
    std::string n = Lower(name);
    if (automation::IsPut(kind)) throw Error(aerr::kMemberNotSupported);
    if (n == "count" || n == "length") {
      automation::ExpectArgs(a, 0);
      return Variant(static_cast<int32_t>(args_.size()));
    }
    if (n.empty() || n == "item") {
      automation::ExpectArgs(a, 1);
      int32_t i = a[0].ToLong();
      if (i < 0 || static_cast<size_t>(i) >= args_.size()) throw Error(aerr::kSubscriptOutOfRange);
      return Variant(args_[static_cast<size_t>(i)]);
    }
    if (n == "_newenum") return Variant(automation::MakeEnumerator(std::vector<Variant>(args_.begin(), args_.end())));
    throw Error(aerr::kMemberNotSupported);
  }
  std::string TypeName() const override { return "IArguments2"; }

 private:
  std::vector<std::string> args_;
};

class TextStream : public automation::Object {
 public:
  explicit TextStream(std::ostream& os) : os_(os) {}
  Variant Invoke(std::string_view name, CallKind kind, Args a) override {
    std::string n = Lower(name);
    if (n == "write") {
      automation::ExpectArgs(a, 1);
      os_ << EchoText(a[0]);
      return {};
    }
    if (n == "writeline") {
      automation::ExpectArgs(a, 0, 1);
      if (!a.empty()) os_ << EchoText(a[0]);
      os_ << '\n';
      return {};
    }
    if (n == "writeblanklines") {
      automation::ExpectArgs(a, 1);
      for (int32_t i = a[0].ToLong(); i > 0; --i) os_ << '\n';
      return {};
    }
    throw Error(aerr::kMemberNotSupported);
  }
  std::string TypeName() const override { return "TextStream"; }

 private:
  std::ostream& os_;
};

class WScript : public automation::Object {
 public:
  explicit WScript(WScriptHost host)
      : host_(std::move(host)),
        arguments_(automation::MakeRef<Arguments>(host_.arguments)),
        stdout_(automation::MakeRef<TextStream>(*host_.out)),
        stderr_(automation::MakeRef<TextStream>(*host_.err)) {}

  Variant Invoke(std::string_view name, CallKind kind, Args a) override {
    std::string n = Lower(name);
    if (automation::IsPut(kind)) throw Error(aerr::kMemberNotSupported);
    if (n == "echo") {
      std::string line;
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) line += ' ';
        line += EchoText(a[i]);
      }
      *host_.out << line << '\n';
      return {};
    }
    if (n == "arguments") {
      // WScript.Arguments(0): the argument list's default member.
      if (!a.empty()) return arguments_->Invoke("", CallKind::PropertyGet, a);
      return Variant(arguments_);
    }
    if (n == "stdout") return Variant(stdout_);
    if (n == "stderr") return Variant(stderr_);
    if (n == "scriptname") return Variant(host_.script_name);
    if (n == "scriptfullname") return Variant(host_.script_full_name);
    if (n == "name" || n.empty()) return Variant("Windows Script Host");
    if (n == "quit") {
      automation::ExpectArgs(a, 0, 1);
      host_.out->flush();
      throw QuitScript{a.empty() ? 0 : a[0].ToLong()};
    }
    if (n == "createobject") {
      automation::ExpectArgs(a, 1, 2);
      if (!host_.create_object) throw Error(aerr::kCannotCreateObject);
      return host_.create_object(a[0].ToString());
    }
    if (n == "sleep") return {};
    throw Error(aerr::kMemberNotSupported);
  }
  std::string TypeName() const override { return "IHost_Class"; }

 private:
  WScriptHost host_;
  automation::Ref<automation::Object> arguments_, stdout_, stderr_;
};

}  // namespace

std::string EchoText(const Variant& v) {
  switch (v.type()) {
    case automation::VarType::Boolean: return v.AsBool() ? "-1" : "0";
    case automation::VarType::Null: return "null";
    case automation::VarType::Object: return EchoText(automation::DefaultValue(v));
    default: return v.ToString();
  }
}

automation::Ref<automation::Object> MakeWScript(WScriptHost host) {
  return automation::MakeRef<WScript>(std::move(host));
}

}  // namespace corvane::script
