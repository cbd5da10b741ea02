#include "host/plugin_loader.h"

#include <dlfcn.h>

#include <stdexcept>

#include "automation/bridge.h"
#include "automation/dispatch.h"

namespace corvane::host {

using automation::Error;
using automation::Variant;

bool RunningUnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::filesystem::path& file) {
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
  lib->file_ = file;
  // RTLD_LOCAL: the plug-in's symbols stay its own; it reaches the host only
  // through the objects it is given.
  lib->handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib->handle_) {
    const char* why = ::dlerror();
    throw std::runtime_error("cannot load " + file.string() + ": " + (why ? why : "unknown error"));
  }
  auto symbol = [&](const char* name) {
    void* p = ::dlsym(lib->handle_, name);
    if (!p) throw std::runtime_error(file.string() + " has no entry point " + name);
    return p;
  };
  lib->get_class_object_ = reinterpret_cast<cv_get_class_object_fn>(symbol("DllGetClassObject"));
  lib->can_unload_now_ = reinterpret_cast<cv_can_unload_now_fn>(symbol("DllCanUnloadNow"));
  return lib;
}

PluginLibrary::~PluginLibrary() = default;  // unloading is UnloadIfUnused's decision

Variant PluginLibrary::CreateObject(std::string_view class_id) {
  cv_object* raw = nullptr;
  int32_t rc = get_class_object_(std::string(class_id).c_str(), &raw);
  if (rc != 0 || !raw) {
    if (raw) raw->vtbl->release(raw);
    throw Error(rc != 0 ? rc : automation::err::kCannotCreateObject,
                "DllGetClassObject(\"" + std::string(class_id) + "\") failed");
  }
  // Import takes a reference of its own; the one handed over is given back.
  Variant factory(automation::Import(raw));
  raw->vtbl->release(raw);
  Variant instance = automation::Call(factory, "CreateInstance");
  if (!instance.IsObject() || !instance.AsObject()) {
    throw Error(automation::err::kCannotCreateObject, "CreateInstance gave no object");
  }
  return instance;
}

int32_t PluginLibrary::CanUnloadNow() const { return can_unload_now_(); }

bool PluginLibrary::UnloadIfUnused() {
  if (!handle_ || RunningUnderSanitizer() || CanUnloadNow() != 0) return false;
  ::dlclose(handle_);
  handle_ = nullptr;
  return true;
}

}  // namespace corvane::host
