#include "core/host_interface.h"

namespace corvane::hostapi {

using automation::Args;
using automation::Call;
using automation::CallKind;
using automation::Invoke;

Variant GetHSIface(const Variant& frm) { return Call(frm, "GetHSIface"); }

void RegisterMenu(const Variant& frm, std::string_view name, std::string_view text) {
  Call(frm, "RegisterMenu", name, text);
}

Variant Version(const Variant& hs) { return Call(hs, "Version"); }

Variant GetIniSetting(const Variant& hs, std::string_view section, std::string_view key, const Variant& default_value,
                      std::string_view file) {
  return Call(hs, "GetIniSetting", section, key, default_value, file);
}

Variant GetIniSetting(const Variant& hs, std::string_view section, std::string_view key,
                      const Variant& default_value) {
  return Call(hs, "GetIniSetting", section, key, default_value);
}

void SaveIniSetting(const Variant& hs, std::string_view section, std::string_view key, const Variant& value,
                    std::string_view file) {
  Call(hs, "saveIniSetting", section, key, value, file);
}

void WriteLog(const Variant& hs, std::string_view type, std::string_view text) { Call(hs, "writelog", type, text); }

Variant GetAppPath(const Variant& hs) { return Call(hs, "GetAppPath"); }

Variant SettingsChangeCount(const Variant& hs) { return Call(hs, "SettingsChangeCount"); }

void RegisterEventCB(const Variant& hs, int16_t mask, const Variant& listener) {
  Call(hs, "RegisterEventCB", mask, listener);
}

Variant Sunrise(const Variant& hs) { return Call(hs, "sunrise"); }
Variant Sunset(const Variant& hs) { return Call(hs, "sunset"); }

Variant GetDeviceEnumerator(const Variant& hs) { return Call(hs, "GetDeviceEnumerator"); }
Variant Finished(const Variant& enumerator) { return Call(enumerator, "Finished"); }
Variant CountChanged(const Variant& enumerator) { return Call(enumerator, "CountChanged"); }
Variant GetNext(const Variant& enumerator) { return Call(enumerator, "GetNext"); }
Variant DeviceCount(const Variant& hs) { return Call(hs, "DeviceCount"); }

Variant GetDevice(const Variant& hs, int16_t& number) {
  Variant arg(number);
  Variant device = Invoke(hs, "GetDevice", CallKind::MethodOrGet, Args(&arg, 1));
  number = arg.ToInteger();
  return device;
}

Variant DeviceStatus(const Variant& hs, std::string_view device_code) { return Call(hs, "DeviceStatus", device_code); }

void ExecX10(const Variant& hs, std::string& device_code, std::string_view command, int16_t level) {
  Variant args[] = {Variant(device_code), Variant(command), Variant(level)};
  Invoke(hs, "ExecX10", CallKind::MethodOrGet, Args(args, 3));
  device_code = args[0].ToString();
}

Variant HouseCode(const Variant& device) { return Call(device, "hc"); }
Variant DeviceCode(const Variant& device) { return Call(device, "dc"); }
Variant Location(const Variant& device) { return Call(device, "location"); }
Variant Name(const Variant& device) { return Call(device, "Name"); }
Variant CanDim(const Variant& device) { return Call(device, "can_dim"); }

Variant EventElement(const Variant& parms, int32_t k) {
  if (parms.IsArray()) return parms.AsArray().At({k});
  if (parms.IsObject()) {
    Variant index(k);
    return Invoke(parms, "", CallKind::MethodOrGet, Args(&index, 1));
  }
  throw automation::Error(automation::err::kTypeMismatch);
}

bool IsSetObject(const Variant& v) { return v.IsObject() && v.AsObject(); }

Variant QueryString(const Variant& request, std::string_view key) { return Call(request, "QueryString", key); }
Variant QueryStringItem(const Variant& request, std::string_view key) {
  return Item(QueryStringCollection(request), key);
}
Variant Form(const Variant& request, std::string_view key) { return Call(request, "Form", key); }
Variant FormItem(const Variant& request, std::string_view key) { return Item(FormCollection(request), key); }
Variant QueryStringCollection(const Variant& request) { return Call(request, "QueryString"); }
Variant FormCollection(const Variant& request) { return Call(request, "Form"); }
Variant Item(const Variant& collection, std::string_view key) { return Call(collection, "item", key); }
Variant ServerVariables(const Variant& request, std::string_view name) {
  return Call(request, "ServerVariables", name);
}
void Redirect(const Variant& response, std::string_view url) { Call(response, "Redirect", url); }

}  // namespace corvane::hostapi
