#include "shell/hspi.h"

#include <type_traits>
#include <utility>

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

// A parameter of a member as the host's argument `i`: a variant as passed,
// text converted to a string.
template <class P>
decltype(auto) ArgAs(Args a, size_t i) {
  using D = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<D, std::string>) {
    return Arg(a, i).ToString();
  } else {
    static_assert(std::is_same_v<D, Variant>, "a member takes variants or text");
    return Arg(a, i);
  }
}

// Calls `g` with the host's arguments as the parameters P. The host's
// argument lists are checked loosely: up to the parameter count is
// accepted, a missing one is Empty.
template <class R, class... P, class G>
Variant Apply(G&& g, Args a) {
  ExpectArgs(a, 0, sizeof...(P));
  return [&]<size_t... I>(std::index_sequence<I...>) -> Variant {
    if constexpr (std::is_void_v<R>) {
      g(ArgAs<P>(a, I)...);
      return {};
    } else {
      return Variant(g(ArgAs<P>(a, I)...));
    }
  }(std::index_sequence_for<P...>{});
}

template <class R, class... P>
Variant Run(R (hspi::*f)(P...) const, hspi& h, Args a) {
  return Apply<R, P...>([&](auto&&... x) { return (h.*f)(std::forward<decltype(x)>(x)...); }, a);
}
template <class R, class... P>
Variant Run(R (hspi::*f)(P...), hspi& h, Args a) {
  return Apply<R, P...>([&](auto&&... x) { return (h.*f)(std::forward<decltype(x)>(x)...); }, a);
}
template <class R, class... P>
Variant Run(R (*f)(PluginState&, P...), hspi& h, Args a) {
  return Apply<R, P...>([&](auto&&... x) { return f(h.state(), std::forward<decltype(x)>(x)...); }, a);
}

// The dispatch entry of a member function of hspi or a function on the
// plug-in state.
template <auto F>
MemberTable<hspi>::Call Bind() {
  return [](hspi& h, Args a) { return Run(F, h, a); };
}

// The host's own ProcessASP call (web.h has another for a request context).
constexpr void (*kProcessAsp)(PluginState&, const Variant&, const Variant&) = &corvane::ProcessASP;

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
          .Property("link", Bind<&H::link>(), text_put(&H::set_link))
          .Property("linktext", Bind<&H::linktext>(), text_put(&H::set_linktext))
          .Property("page_title", Bind<&H::page_title>(), text_put(&H::set_page_title))
          .Method("AccessLevel", Bind<&H::AccessLevel>())
          .Method("Capabilities", Bind<&H::Capabilities>())
          .Method("Name", Bind<&H::Name>())
          .Method("RegisterCallback", Bind<&H::RegisterCallback>())
          .Method("InterfaceStatus", Bind<&H::InterfaceStatus>())
          .Method("ConfigX10", Bind<&H::ConfigX10>())
          .Method("ShutDownX10", Bind<&H::ShutDownX10>())
          .Method("InitX10", Bind<&H::InitX10>())
          .Method("exec", Bind<&H::exec>())
          .Method("ExecWait", Bind<&H::ExecWait>())
          .Method("InitIO", [](H& h, Args a) -> Variant {
                    ExpectArgs(a, 0, 1);
                    // The port is not used: a value that is no number counts as 0.
                    int32_t port = 0;
                    try {
                      port = Arg(a, 0).ToLong();
                    } catch (const automation::Error&) {
                    }
                    return Variant(h.InitIO(port));
                  })
          .Method("ShutdownIO", Bind<&H::ShutdownIO>())
          .Method("ConfigIO", Bind<&H::ConfigIO>())
          .Method("SetIO", Bind<&H::SetIO>())
          .Method("IRPortType", Bind<&H::IRPortType>())
          .Method("InitIR", Bind<&H::InitIR>())
          .Method("ShutDownIR", Bind<&H::ShutDownIR>())
          .Getter("MaxKeys", Bind<&H::MaxKeys>())
          .Getter("MaxDevices", Bind<&H::MaxDevices>())
          .Getter("HasOptions", Bind<&H::HasOptions>())
          .Method("IRMatchSupport", Bind<&H::IRMatchSupport>())
          .Getter("SupportsIRMatch", Bind<&H::SupportsIRMatch>())
          .Getter("MaxZones", Bind<&H::MaxZones>())
          .Method("IsMatchable", Bind<&H::IsMatchable>())
          .Method("ConfigIR", Bind<&H::ConfigIR>())
          .Method("KeyColor", Bind<&H::KeyColor>())
          .Method("KeyLearnable", Bind<&H::KeyLearnable>())
          .Method("SetZone", Bind<&H::SetZone>())
          .Method("PlayIR", Bind<&H::PlayIR>())
          .Method("LearnIR", Bind<&H::LearnIR>())
          .Getter("Version", Bind<&H::Version>())
          .Method("ButtonPress", Bind<&H::ButtonPress>())
          .Method("SupportsTriggerUI", Bind<&H::SupportsTriggerUI>())
          .Method("SupportsActionUI", Bind<&H::SupportsActionUI>())
          .Method("TriggerUI", Bind<&H::TriggerUI>())
          .Method("TriggerUIFormat", Bind<&H::TriggerUIFormat>())
          .Method("ModifyTriggerUI", Bind<&H::ModifyTriggerUI>())
          .Method("CustomActionDialogUI", Bind<&H::CustomActionDialogUI>())
          .Method("ValidateTriggerUI", Bind<&H::ValidateTriggerUI>())
          .Method("ValidateActionUI", Bind<&H::ValidateActionUI>())
          .Method("SupportsConditionUI", Bind<&H::SupportsConditionUI>())
          .Method("ConditionUI", Bind<&H::ConditionUI>())
          .Method("ConditionUIFormat", Bind<&H::ConditionUIFormat>())
          .Method("ConditionCheck", Bind<&H::ConditionCheck>())
          .Method("GenPage", Bind<&corvane::GenPage>())
          .Method("SelectMenu", Bind<&corvane::SelectMenu>())
          .Method("ActionUI", Bind<&H::ActionUI>())
          .Method("ModifyActionUI", Bind<&H::ModifyActionUI>())
          .Method("ActionUIFormat", Bind<&H::ActionUIFormat>())
          .Method("TriggerAction", Bind<&H::TriggerAction>())
          .Method("DeviceGridAsp", Bind<&corvane::DeviceGridAsp>())
          .Method("ProcessASP", Bind<kProcessAsp>())
          .Method("hsForm", Bind<&corvane::hsForm>());
  return table;
}

}  // namespace corvane
