// The host as the plug-in sees it: every call the plug-in makes on the host's
// registration object `frm`, the host interface `hs`, its device objects and
// the web server's request and response objects, by member name and in the
// host's argument order. The adapter names the calls; it does not interpret
// the answers (callers convert them where their rules say how).
#pragma once

#include <string>
#include <string_view>

#include "automation/dispatch.h"

namespace corvane::hostapi {

using automation::Variant;

// Registration object.
Variant GetHSIface(const Variant& frm);
void RegisterMenu(const Variant& frm, std::string_view name, std::string_view text);

// Host interface: version, settings, log, application folder, events.
Variant Version(const Variant& hs);
Variant GetIniSetting(const Variant& hs, std::string_view section, std::string_view key, const Variant& default_value,
                      std::string_view file);
// The same key from the host's own settings.
Variant GetIniSetting(const Variant& hs, std::string_view section, std::string_view key,
                      const Variant& default_value);
void SaveIniSetting(const Variant& hs, std::string_view section, std::string_view key, const Variant& value,
                    std::string_view file);
void WriteLog(const Variant& hs, std::string_view type, std::string_view text);
// A number that changes whenever a settings file of the host may have
// changed; Empty when the host cannot tell. A host without the member fails
// the call.
Variant SettingsChangeCount(const Variant& hs);
Variant GetAppPath(const Variant& hs);
void RegisterEventCB(const Variant& hs, int16_t mask, const Variant& listener);
Variant Sunrise(const Variant& hs);
Variant Sunset(const Variant& hs);

// Devices: the enumerator of newer hosts, the numbered list of older ones.
Variant GetDeviceEnumerator(const Variant& hs);
Variant Finished(const Variant& enumerator);
Variant CountChanged(const Variant& enumerator);
Variant GetNext(const Variant& enumerator);
Variant DeviceCount(const Variant& hs);
Variant GetDevice(const Variant& hs, int16_t& number);  // number by reference
Variant DeviceStatus(const Variant& hs, std::string_view device_code);
void ExecX10(const Variant& hs, std::string& device_code, std::string_view command, int16_t level);

// A device object.
Variant HouseCode(const Variant& device);  // hc
Variant DeviceCode(const Variant& device);  // dc
Variant Location(const Variant& device);
Variant Name(const Variant& device);
Variant CanDim(const Variant& device);  // can_dim

// Element k of a host event's parameter array, or of an object indexed by its
// default member; Type mismatch for anything else.
Variant EventElement(const Variant& parms, int32_t k);

// True for an object reference that is not Nothing.
bool IsSetObject(const Variant& v);

// Web request and response (ASP style).
Variant QueryString(const Variant& request, std::string_view key);
Variant QueryStringItem(const Variant& request, std::string_view key);  // QueryString.item(key)
Variant Form(const Variant& request, std::string_view key);
Variant FormItem(const Variant& request, std::string_view key);  // Form.item(key)
// The collections themselves (QueryString, Form without a key) and item(key)
// of one: a request's collection answers the same each time it is asked.
Variant QueryStringCollection(const Variant& request);
Variant FormCollection(const Variant& request);
Variant Item(const Variant& collection, std::string_view key);
Variant ServerVariables(const Variant& request, std::string_view name);
void Redirect(const Variant& response, std::string_view url);

}  // namespace corvane::hostapi
