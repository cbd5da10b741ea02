// The automation-object factory: the platform objects that the page chrome
// and scripts create by class id, as `CreateObject("Scripting.Dictionary")`.
//
//   "Scripting.FileSystemObject"   file_system.h
//   "Scripting.Dictionary"         dictionary.h
//   "WScript.Shell"                registry.h
//   "ADODB.Recordset"              recordset.h
//
// Class ids match without regard to case. Other layers add their own classes
// with `RegisterObjectClass` (the script engine its "VBScript.RegExp", say).
#pragma once

#include <functional>
#include <string_view>

#include "automation/variant.h"

namespace corvane::platform {

// A new object of the class, made by the current platform (platform.h),
// which makes the registered classes unless a test installs another.
automation::Variant CreateObject(std::string_view class_id);

// A new object of a registered class; error 429 for a class id it does not
// know.
automation::Variant CreateRegisteredObject(std::string_view class_id);

// Adds (or replaces) a class.
void RegisterObjectClass(std::string_view class_id, std::function<automation::Ref<automation::Object>()> make);

}  // namespace corvane::platform
