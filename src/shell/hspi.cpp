#include "shell/hspi.h"

#include "grid/device_table.h"
#include "platform/platform.h"
#include "core/change_log.h"
#include "core/host_interface.h"
#include "shell/listener.h"
#include "core/log.h"
#include "core/procedure.h"
#include "shell/settings.h"
#include "shell/web.h"

namespace corvane {

using automation::Args;
using automation::ExpectArgs;
using automation::MemberTable;

namespace {

// The argument at `i`, or Empty when the caller passed fewer.
const Variant& Arg(Args a, size_t i) {
  static const Variant kMissing;
  return i < a.size() ? a[i] : kMissing;
}

// The numeric value of a version text's first character; 0 for a non-digit.
int MajorDigit(const std::string& version) {
  if (version.empty() || version[0] < '0' || version[0] > '9') return 0;
  return version[0] - '0';
}

// Member bodies by argument count. The host's argument lists are checked
// loosely: up to the listed count is accepted, a missing one is Empty.
template <size_t N, class F>
MemberTable<hspi>::Call Member(F f) {
  return [f](hspi& self, Args a) -> Variant {
    ExpectArgs(a, 0, N);
    if constexpr (std::is_void_v<decltype(f(self, a))>) {
      f(self, a);
      return {};
    } else {
      return Variant(f(self, a));
    }
  };
}

// The seven arguments of exec, ExecWait and SetIO.
#define HSPI_SEVEN_ARGS Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3), Arg(a, 4), Arg(a, 5), Arg(a, 6)

}  // namespace

Variant hspi::RegisterCallback(const Variant& frm) {
  HostSection& host = st_.host;
  st_.err.Clear();
  {
    // Taking over the host interface: a failing step is skipped.
    Procedure q(st_, Procedure::IgnoreErrors);
    q.Step(10, [&] { host.HostCallback = frm; });
    q.Step(20, [&] { host.hs = hostapi::GetHSIface(frm); });
    if (q.Test(30, [&] { return !hostapi::IsSetObject(host.hs); })) {
      q.Step(40, [&] { platform::Current().MessageBox("Unable to access HS interface", kLibraryName); });
    } else {
      q.Step(50, [&] { host.HostV2 = MajorDigit(hostapi::Version(host.hs).ToString()) > 1; });
      q.Step(60, [&] { LogMessage(st_, "Corvane", "Version " + Version() + " Registered with Homeseer"); });
    }
  }
  // From here on failures are logged; without a host interface the log entry
  // fails as well and the error goes back to the host.
  Procedure p(st_, "Register Callback ");
  if (p.Test(70, [&] {
        return hostapi::GetIniSetting(host.hs, kSettingsSection, "ShowInMenu", Variant("1"), kSettingsFile).ToBool();
      })) {
    p.Step(80, [&] { hostapi::RegisterMenu(host.HostCallback, kPluginName, "Device Grid"); });
  }
  return {};
}

std::string hspi::InitIO(int32_t port) {
  std::string result;
  Procedure q(st_, Procedure::IgnoreErrors);
  if (q.Test(10, [&] { return !st_.host.IOStarted; })) {
    q.Step(20, [&] { result = InitHW(st_, port); });
    q.Step(30, [&] { st_.host.IOStarted = true; });
    q.Step(40, [&] { LoadListener(st_); });
  }
  return result;
}

void hspi::ShutdownIO() {
  grid::ReleaseDeviceTable(st_);
  st_.changeLog.Close();
}

void hspi::ConfigIO() { (void)corvane::SelectMenu(st_, Variant("Device Grid")); }

std::string hspi::Version() const {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

std::string hspi::GenPage(const std::string& lnk) { return corvane::GenPage(st_, lnk); }

Variant hspi::SelectMenu(const Variant& strMenu) { return corvane::SelectMenu(st_, strMenu); }

Variant hspi::DeviceGridAsp(const Variant& RequestObject, const Variant& ResponseObject) {
  return corvane::DeviceGridAsp(st_, RequestObject, ResponseObject);
}

void hspi::ProcessASP(const Variant& RequestObject, const Variant& ResponseObject) {
  corvane::ProcessASP(st_, RequestObject, ResponseObject);
}

Variant hspi::hsForm(const Variant& oRequest, const std::string& sKey) {
  return corvane::hsForm(st_, oRequest, sKey);
}

const MemberTable<hspi>& hspi::Members() {
  using H = hspi;
  auto text_put = [](void (H::*set)(std::string)) {
    return [set](H& h, Args index, const Variant& v) {
      ExpectArgs(index, 0);
      (h.*set)(v.ToString());
    };
  };
  static const auto table =
      MemberTable<H>()
          .Property("link", Member<0>([](H& h, Args) { return h.link(); }), text_put(&H::set_link))
          .Property("linktext", Member<0>([](H& h, Args) { return h.linktext(); }), text_put(&H::set_linktext))
          .Property("page_title", Member<0>([](H& h, Args) { return h.page_title(); }),
                    text_put(&H::set_page_title))
          .Method("AccessLevel", Member<0>([](H& h, Args) { return h.AccessLevel(); }))
          .Method("Capabilities", Member<0>([](H& h, Args) { return h.Capabilities(); }))
          .Method("Name", Member<0>([](H& h, Args) { return h.Name(); }))
          .Method("RegisterCallback", Member<1>([](H& h, Args a) { return h.RegisterCallback(Arg(a, 0)); }))
          .Method("InterfaceStatus", Member<0>([](H& h, Args) { return h.InterfaceStatus(); }))
          .Method("ConfigX10", Member<0>([](H& h, Args) { h.ConfigX10(); }))
          .Method("ShutDownX10", Member<0>([](H& h, Args) { return h.ShutDownX10(); }))
          .Method("InitX10", Member<1>([](H& h, Args a) { return h.InitX10(Arg(a, 0)); }))
          .Method("exec", Member<7>([](H& h, Args a) { h.exec(HSPI_SEVEN_ARGS); }))
          .Method("ExecWait", Member<7>([](H& h, Args a) { return h.ExecWait(HSPI_SEVEN_ARGS); }))
          .Method("InitIO", Member<1>([](H& h, Args a) {
                    // The port is not used: a value that is no number counts as 0.
                    int32_t port = 0;
                    try {
                      port = Arg(a, 0).ToLong();
                    } catch (const automation::Error&) {
                    }
                    return h.InitIO(port);
                  }))
          .Method("ShutdownIO", Member<0>([](H& h, Args) { h.ShutdownIO(); }))
          .Method("ConfigIO", Member<0>([](H& h, Args) { h.ConfigIO(); }))
          .Method("SetIO", Member<7>([](H& h, Args a) { h.SetIO(HSPI_SEVEN_ARGS); }))
          .Method("IRPortType", Member<0>([](H& h, Args) { return h.IRPortType(); }))
          .Method("InitIR", Member<1>([](H& h, Args a) { return h.InitIR(Arg(a, 0)); }))
          .Method("ShutDownIR", Member<0>([](H& h, Args) { return h.ShutDownIR(); }))
          .Getter("MaxKeys", Member<0>([](H& h, Args) { return h.MaxKeys(); }))
          .Getter("MaxDevices", Member<0>([](H& h, Args) { return h.MaxDevices(); }))
          .Getter("HasOptions", Member<0>([](H& h, Args) { return h.HasOptions(); }))
          .Method("IRMatchSupport", Member<0>([](H& h, Args) { return h.IRMatchSupport(); }))
          .Getter("SupportsIRMatch", Member<0>([](H& h, Args) { return h.SupportsIRMatch(); }))
          .Getter("MaxZones", Member<0>([](H& h, Args) { return h.MaxZones(); }))
          .Method("IsMatchable", Member<1>([](H& h, Args a) { return h.IsMatchable(Arg(a, 0)); }))
          .Method("ConfigIR", Member<0>([](H& h, Args) { h.ConfigIR(); }))
          .Method("KeyColor", Member<1>([](H& h, Args a) { return h.KeyColor(Arg(a, 0)); }))
          .Method("KeyLearnable", Member<1>([](H& h, Args a) { return h.KeyLearnable(Arg(a, 0)); }))
          .Method("SetZone", Member<1>([](H& h, Args a) { h.SetZone(Arg(a, 0)); }))
          .Method("PlayIR", Member<1>([](H& h, Args a) { return h.PlayIR(Arg(a, 0)); }))
          .Method("LearnIR", Member<1>([](H& h, Args a) { return h.LearnIR(Arg(a, 0)); }))
          .Getter("Version", Member<0>([](H& h, Args) { return h.Version(); }))
          .Method("ButtonPress", Member<1>([](H& h, Args a) { h.ButtonPress(Arg(a, 0)); }))
          .Method("SupportsTriggerUI", Member<0>([](H& h, Args) { return h.SupportsTriggerUI(); }))
          .Method("SupportsActionUI", Member<0>([](H& h, Args) { return h.SupportsActionUI(); }))
          .Method("TriggerUI", Member<1>([](H& h, Args a) { return h.TriggerUI(Arg(a, 0)); }))
          .Method("TriggerUIFormat", Member<1>([](H& h, Args a) { return h.TriggerUIFormat(Arg(a, 0)); }))
          .Method("ModifyTriggerUI", Member<1>([](H& h, Args a) { h.ModifyTriggerUI(Arg(a, 0)); }))
          .Method("CustomActionDialogUI", Member<1>([](H& h, Args a) { return h.CustomActionDialogUI(Arg(a, 0)); }))
          .Method("ValidateTriggerUI", Member<1>([](H& h, Args a) { return h.ValidateTriggerUI(Arg(a, 0)); }))
          .Method("ValidateActionUI", Member<1>([](H& h, Args a) { return h.ValidateActionUI(Arg(a, 0)); }))
          .Method("SupportsConditionUI", Member<0>([](H& h, Args) { return h.SupportsConditionUI(); }))
          .Method("ConditionUI", Member<1>([](H& h, Args a) { return h.ConditionUI(Arg(a, 0)); }))
          .Method("ConditionUIFormat", Member<1>([](H& h, Args a) { return h.ConditionUIFormat(Arg(a, 0)); }))
          .Method("ConditionCheck", Member<1>([](H& h, Args a) { return h.ConditionCheck(Arg(a, 0)); }))
          .Method("GenPage", Member<1>([](H& h, Args a) { return h.GenPage(Arg(a, 0).ToString()); }))
          .Method("SelectMenu", Member<1>([](H& h, Args a) { return h.SelectMenu(Arg(a, 0)); }))
          .Method("ActionUI", Member<1>([](H& h, Args a) { return h.ActionUI(Arg(a, 0)); }))
          .Method("ModifyActionUI", Member<1>([](H& h, Args a) { h.ModifyActionUI(Arg(a, 0)); }))
          .Method("ActionUIFormat", Member<1>([](H& h, Args a) { return h.ActionUIFormat(Arg(a, 0)); }))
          .Method("TriggerAction", Member<1>([](H& h, Args a) { h.TriggerAction(Arg(a, 0)); }))
          .Method("DeviceGridAsp", Member<2>([](H& h, Args a) { return h.DeviceGridAsp(Arg(a, 0), Arg(a, 1)); }))
          .Method("ProcessASP", Member<2>([](H& h, Args a) { h.ProcessASP(Arg(a, 0), Arg(a, 1)); }))
          .Method("hsForm", Member<2>([](H& h, Args a) { return h.hsForm(Arg(a, 0), Arg(a, 1).ToString()); }));
  return table;
}

#undef HSPI_SEVEN_ARGS

}  // namespace corvane
