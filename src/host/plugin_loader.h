// Loading an in-process automation server (a plug-in .so) the way the host
// does: by file, through its C entry points only (automation/abi.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "automation/abi.h"
#include "automation/variant.h"

namespace corvane::host {

class PluginLibrary {
 public:
  // Loads the library and finds its entry points; throws std::runtime_error
  // with the loader's message when it cannot.
  static std::unique_ptr<PluginLibrary> Open(const std::filesystem::path& file);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // A new instance of the class: DllGetClassObject(class_id), then the
  // factory's "CreateInstance". The factory is released before returning.
  // Throws automation::Error (429 for a class the library lacks).
  automation::Variant CreateObject(std::string_view class_id);

  // DllCanUnloadNow: 0 when none of the library's objects is held any more.
  int32_t CanUnloadNow() const;

  // Unloads the library if it says it can be unloaded; returns whether it
  // did. Under the sanitizers the library always stays loaded (the leak
  // check at exit would otherwise see what it still held as lost).
  bool UnloadIfUnused();

  const std::filesystem::path& file() const { return file_; }

 private:
  PluginLibrary() = default;

  std::filesystem::path file_;
  void* handle_ = nullptr;
  cv_get_class_object_fn get_class_object_ = nullptr;
  cv_can_unload_now_fn can_unload_now_ = nullptr;
};

// Whether this build runs under AddressSanitizer.
bool RunningUnderSanitizer();

}  // namespace corvane::host
