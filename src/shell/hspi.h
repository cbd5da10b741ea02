// The plug-in class the host drives: `hspi`, dispatch interface `_hspi`.
//
// The host asks for the plug-in's name and capabilities, hands over its own
// interface in RegisterCallback, starts and stops the plug-in with InitIO and
// ShutdownIO and forwards the device page's requests to the web members. The
// members for X10 and infrared interfaces and for triggers, conditions and
// actions give fixed answers: Corvane drives no hardware and offers none.
//
// Every member is a typed C++ function, written once: a member of the class
// below, or for the web members a function of shell/web.h on the plug-in
// state. `Members()` names them in the order of the host's dispatch table and
// takes each one's argument count and types from its signature. Arguments the
// plug-in ignores are taken as plain variants, so a fixed answer can never
// fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/abi.h"
#include "automation/dispatch.h"
#include "core/state.h"

namespace corvane {

// The component's identity.
inline constexpr const char* kLibraryName = "hspi_Corvane";
inline constexpr const char* kPluginName = "Corvane";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 2;
inline constexpr int kVersionRevision = 0;

class hspi : public automation::Dispatchable<hspi> {
 public:
  explicit hspi(PluginState& st) : st_(st) {}

  // 1-3: plain stored strings, nothing reads them.
  const std::string& link() const { return link_; }
  void set_link(std::string v) { link_ = std::move(v); }
  const std::string& linktext() const { return linktext_; }
  void set_linktext(std::string v) { linktext_ = std::move(v); }
  const std::string& page_title() const { return page_title_; }
  void set_page_title(std::string v) { page_title_ = std::move(v); }

  // Identification and registration.
  int16_t AccessLevel() const { return 1; }
  int32_t Capabilities() const { return 4; }
  std::string Name() const { return kPluginName; }
  Variant RegisterCallback(const Variant& frm);
  int16_t InterfaceStatus() const { return 0; }

  // X10 interface: not driven.
  void ConfigX10() const {}
  Variant ShutDownX10() const { return {}; }
  std::string InitX10(const Variant& /*port*/) const { return ""; }
  void exec(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
            const Variant&) const {}
  Variant ExecWait(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                   const Variant&) const {
    return {};
  }

  // Start and stop.
  std::string InitIO(int32_t port);
  void ShutdownIO();
  void ConfigIO();
  void SetIO(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
             const Variant&) const {}

  // Infrared interface: not driven.
  int32_t IRPortType() const { return 1; }
  std::string InitIR(const Variant& /*port*/) const { return ""; }
  Variant ShutDownIR() const { return {}; }
  int16_t MaxKeys() const { return 25; }
  int16_t MaxDevices() const { return 10; }
  bool HasOptions() const { return true; }
  bool IRMatchSupport() const { return true; }
  bool SupportsIRMatch() const { return true; }
  int16_t MaxZones() const { return 1; }
  Variant IsMatchable(const Variant& /*loc*/) const { return Variant(false); }
  void ConfigIR() const {}
  int32_t KeyColor(const Variant& /*loc*/) const { return 0; }
  bool KeyLearnable(const Variant& /*loc*/) const { return true; }
  void SetZone(const Variant& /*Zone*/) const {}
  Variant PlayIR(const Variant& /*loc*/) const { return {}; }
  Variant LearnIR(const Variant& /*loc*/) const { return {}; }

  // "1.2.0"
  std::string Version() const;
  void ButtonPress(const Variant& /*ButtonName*/) const {}

  // Triggers, actions and conditions: none offered.
  bool SupportsTriggerUI() const { return false; }
  bool SupportsActionUI() const { return false; }
  std::string TriggerUI(const Variant&) const { return ""; }
  std::string TriggerUIFormat(const Variant&) const { return ""; }
  void ModifyTriggerUI(const Variant& /*controls*/) const {}
  std::string CustomActionDialogUI(const Variant&) const { return ""; }
  Variant ValidateTriggerUI(const Variant&) const { return Variant(""); }
  Variant ValidateActionUI(const Variant&) const { return Variant(""); }
  bool SupportsConditionUI() const { return false; }
  std::string ConditionUI(const Variant&) const { return ""; }
  std::string ConditionUIFormat(const Variant&) const { return ""; }
  std::string ConditionCheck(const Variant&) const { return ""; }

  // Web members (GenPage, SelectMenu, DeviceGridAsp, ProcessASP and hsForm
  // are in shell/web.h).
  std::string ActionUI(const Variant&) const { return ""; }
  void ModifyActionUI(const Variant& /*controls*/) const {}
  std::string ActionUIFormat(const Variant&) const { return ""; }
  void TriggerAction(const Variant& /*actionStr*/) const {}

  PluginState& state() { return st_; }

  static const automation::MemberTable<hspi>& Members();
  std::string TypeName() const override { return "hspi"; }

 private:
  PluginState& st_;
  std::string link_;
  std::string linktext_;
  std::string page_title_;
};

// The component's creatable classes, by class identifier ("hspi_Corvane.hspi",
// "hspi_Corvane.StopWatch", matched without regard to case): a factory object
// whose method "CreateInstance" returns a new instance; Nothing for any other
// identifier. hspi objects made by the factory share ComponentState().
automation::Ref<automation::Object> ClassFactory(std::string_view class_id);

namespace component {
// The bodies of the component's C entry points (no exception leaves them).
int32_t GetClassObject(const char* class_id, cv_object** factory);
int32_t CanUnloadNow();
}  // namespace component

}  // namespace corvane
