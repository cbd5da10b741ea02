// The component as a host sees it: the shared library loaded at run time,
// its objects reached only through the C entry points and by member name.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/abi.h"
#include "automation/bridge.h"
#include "shell/shell_test_util.h"
#include "support/fake_host.h"

#ifndef CORVANE_COMPONENT_PATH
#error "CORVANE_COMPONENT_PATH names the built component"
#endif

namespace corvane {
namespace {

using automation::Array;
using automation::Call;
using testing::ErrorNumberOf;
using testing::FakeHost;
using testing::LogEntry;
using testing::Of;

// One raw call across the C boundary, result and error cleaned up afterwards.
struct RawCall {
  int32_t rc = 0;
  cv_variant result{CV_EMPTY, {}};
  std::string description;
  RawCall(cv_object* o, const char* name, int32_t flags, std::vector<Variant> args = {}) {
    std::vector<cv_variant> c(args.size(), cv_variant{CV_EMPTY, {}});
    for (size_t i = 0; i < args.size(); ++i) automation::ToAbi(args[i], &c[i]);
    cv_error error{0, nullptr, nullptr};
    rc = o->vtbl->invoke(o, name, flags, c.data(), static_cast<int32_t>(c.size()), &result, &error);
    if (error.description) description = error.description;
    cv_error_clear(&error);
    for (auto& a : c) cv_variant_clear(&a);
  }
  ~RawCall() { cv_variant_clear(&result); }
  std::string Text() const { return std::string(result.u.string.data, result.u.string.length); }
};

// A new instance from a factory, as a raw C object (one reference, owned by the caller).
cv_object* CreateInstance(cv_object* factory) {
  cv_variant result{CV_EMPTY, {}};
  cv_error error{0, nullptr, nullptr};
  int32_t rc = factory->vtbl->invoke(factory, "CreateInstance", CV_METHOD, nullptr, 0, &result, &error);
  cv_error_clear(&error);
  if (rc != 0 || result.type != CV_OBJECT) {
    cv_variant_clear(&result);
    return nullptr;
  }
  return result.u.object;  // the reference moves to the caller
}

// Every dynamic symbol the file defines (its exports), read from its ELF
// header, section headers and dynamic symbol table: the parts it needs, not
// the whole (large, in a sanitizer build) file.
std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  auto read = [&](uint64_t offset, uint64_t size) {
    std::string bytes(size, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!in) bytes.clear();
    return bytes;
  };
  std::vector<std::string> names;
  Elf64_Ehdr eh;
  const std::string head = read(0, sizeof eh);
  if (head.size() != sizeof eh) return names;
  std::memcpy(&eh, head.data(), sizeof eh);
  const std::string headers = read(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr));
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || headers.empty()) return names;
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, headers.data() + i * sizeof sh, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= eh.e_shnum) continue;
    const Elf64_Shdr strtab = section(sh.sh_link);
    const std::string symbols = read(sh.sh_offset, sh.sh_size);
    const std::string strings = read(strtab.sh_offset, strtab.sh_size);
    for (size_t off = 0; off + sizeof(Elf64_Sym) <= symbols.size(); off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, symbols.data() + off, sizeof sym);
      if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0 || sym.st_name >= strings.size()) continue;
      names.emplace_back(strings.c_str() + sym.st_name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Component, ExportsOnlyTheFourEntryPoints) {
  EXPECT_EQ(DefinedDynamicSymbols(CORVANE_COMPONENT_PATH),
            (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                      "DllUnregisterServer"}));
}

// The component's state is one per process, so every check that loads it
// lives in this one test.
TEST(Component, DrivenByMemberNameAcrossTheCBoundary) {
  void* lib = dlopen(CORVANE_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get_class_object = reinterpret_cast<cv_get_class_object_fn>(dlsym(lib, "DllGetClassObject"));
  auto can_unload_now = reinterpret_cast<cv_can_unload_now_fn>(dlsym(lib, "DllCanUnloadNow"));
  auto register_server = reinterpret_cast<cv_register_server_fn>(dlsym(lib, "DllRegisterServer"));
  auto unregister_server = reinterpret_cast<cv_register_server_fn>(dlsym(lib, "DllUnregisterServer"));
  ASSERT_TRUE(get_class_object && can_unload_now && register_server && unregister_server);

  // Registration has nothing to do on this platform.
  EXPECT_EQ(register_server(), 0);
  EXPECT_EQ(unregister_server(), 0);
  EXPECT_EQ(can_unload_now(), 0);

  // Classes it does not have.
  for (const char* id : {"hspi_Corvane.Other", "hspi", "StopWatch", "hspi_Corvane.", "", "hspi_Corvane.hspi "}) {
    SCOPED_TRACE(id);
    cv_object* f = reinterpret_cast<cv_object*>(&lib);  // must be cleared
    EXPECT_EQ(get_class_object(id, &f), 429);
    EXPECT_EQ(f, nullptr);
  }
  cv_object* none = reinterpret_cast<cv_object*>(&lib);
  EXPECT_EQ(get_class_object(nullptr, &none), 429);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(get_class_object("hspi_Corvane.hspi", nullptr), 0);
  EXPECT_EQ(can_unload_now(), 0);

  FakeHost host;
  {
    cv_object* factory = nullptr;
    ASSERT_EQ(get_class_object("hspi_Corvane.hspi", &factory), 0);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(can_unload_now(), 1);
    {
      RawCall wrong(factory, "Create", CV_METHOD);
      EXPECT_EQ(wrong.rc, 438);
      RawCall with_args(factory, "CreateInstance", CV_METHOD, {Variant(int16_t{1})});
      EXPECT_EQ(with_args.rc, 450);
    }
    cv_object* raw = CreateInstance(factory);
    ASSERT_NE(raw, nullptr);

    // Answers and their automation types, as the C side sees them.
    {
      RawCall name(raw, "Name", CV_METHOD);
      ASSERT_EQ(name.rc, 0);
      ASSERT_EQ(name.result.type, CV_STRING);
      EXPECT_EQ(name.Text(), "Corvane");
      RawCall caps(raw, "Capabilities", CV_METHOD | CV_PROPERTYGET);
      ASSERT_EQ(caps.rc, 0);
      EXPECT_EQ(caps.result.type, CV_LONG);
      EXPECT_EQ(caps.result.u.long_, 4);
      RawCall level(raw, "accesslevel", CV_METHOD);
      EXPECT_EQ(level.result.type, CV_INTEGER);
      EXPECT_EQ(level.result.u.integer, 1);
      RawCall options(raw, "HasOptions", CV_PROPERTYGET);
      EXPECT_EQ(options.result.type, CV_BOOLEAN);
      EXPECT_EQ(options.result.u.boolean, -1);
      RawCall matchable(raw, "IsMatchable", CV_METHOD, {Variant(int32_t{1})});
      EXPECT_EQ(matchable.result.type, CV_BOOLEAN);
      EXPECT_EQ(matchable.result.u.boolean, 0);
      RawCall x10(raw, "ShutDownX10", CV_METHOD);
      EXPECT_EQ(x10.rc, 0);
      EXPECT_EQ(x10.result.type, CV_EMPTY);
      RawCall version(raw, "Version", CV_PROPERTYGET);
      EXPECT_EQ(version.Text(), "1.2.0");
      RawCall missing(raw, "NoSuchMember", CV_METHOD);
      EXPECT_EQ(missing.rc, 438);
      EXPECT_EQ(missing.description, "Object doesn't support this property or method");
    }

    Variant plugin(automation::Import(raw));
    raw->vtbl->release(raw);
    EXPECT_EQ(Call(plugin, "Name"), Variant("Corvane"));
    EXPECT_EQ(Call(plugin, "Capabilities"), Variant(int32_t{4}));

    // Registration: the host's frm crosses to the component.
    Variant r = Call(plugin, "RegisterCallback", host.frm());
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"GetHSIface", "Version", "writelog", "GetIniSetting", "RegisterMenu"}));
    EXPECT_EQ(host.log, (std::vector<LogEntry>{{"Corvane", "Version 1.2.0 Registered with Homeseer"}}));
    EXPECT_EQ(host.menus, (std::vector<std::pair<std::string, std::string>>{{"Corvane", "Device Grid"}}));

    // Start-up: settings, device table, listener registration.
    host.calls.clear();
    Variant init = Call(plugin, "InitIO", int32_t{0});
    EXPECT_EQ(init, Variant(""));
    EXPECT_EQ(init.type(), automation::VarType::String);
    EXPECT_EQ(host.calls, testing::Concat({testing::Repeat("GetIniSetting", 5), testing::GridCalls(true, {}),
                                           {"RegisterEventCB"}}));
    ASSERT_EQ(host.listeners.size(), 1u);
    EXPECT_EQ(host.listeners[0].first, 36);
    ASSERT_TRUE(host.listeners[0].second.IsObject());
    Variant listener = host.listeners[0].second;

    // A second object from the factory shares the component's state.
    cv_object* raw2 = CreateInstance(factory);
    ASSERT_NE(raw2, nullptr);
    Variant plugin2(automation::Import(raw2));
    raw2->vtbl->release(raw2);
    host.calls.clear();
    EXPECT_EQ(Call(plugin2, "InitIO", int32_t{0}), Variant(""));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.listeners.size(), 1u);

    // Events through the listener the host was given.
    host.log.clear();
    host.RaiseStatusChange("1", "A", 2);
    host.RaiseEvent({Variant(int32_t{32})});
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(Call(listener, "HSEvent", Of({"abc"})).IsEmpty());
    EXPECT_EQ(host.log, (std::vector<LogEntry>{{"Corvane", "HSEvent Line 10 Type mismatch"}}));

    // One host device handed out twice by the enumerator is one device on
    // the component's side too: it is gathered once, its cell text written
    // once.
    {
      auto device = automation::MakeRef<automation::FunctionObject>("DeviceClass");
      device->Value("hc", "A").Value("dc", "1").Value("location", "Hall").Value("Name", "Lamp");
      device->Value("can_dim", Variant(false));
      auto handed = std::make_shared<int>(0);
      auto hs = dynamic_cast<automation::FunctionObject*>(host.hs().AsObject().get());
      ASSERT_NE(hs, nullptr);
      hs->On("GetDeviceEnumerator", [device, handed](automation::Args) {
        *handed = 0;
        auto e = automation::MakeRef<automation::FunctionObject>("DeviceEnumerator");
        e->On("Finished", [handed](automation::Args) { return Variant(*handed >= 2); })
            .On("CountChanged", [](automation::Args) { return Variant(false); })
            .On("GetNext", [device, handed](automation::Args) {
              ++*handed;
              return Variant(automation::Ref<automation::Object>(device));
            });
        return Variant(e);
      });
      host.log.clear();
      Variant page = Call(plugin, "DeviceGridAsp", testing::MakeRequest({}, {{"Rebuild", "Rebuild Grid"}}),
                          testing::MakeResponse());
      EXPECT_EQ(*handed, 2);
      const std::string text = page.ToString();
      EXPECT_NE(text.find("alt='A1:Hall Lamp'>"), std::string::npos);
      EXPECT_EQ(text.find("Lamp:Hall"), std::string::npos);
      EXPECT_EQ(text.find("name='I1'"), std::string::npos);
      EXPECT_TRUE(host.log.empty());
    }

    // Shut-down releases the queue: a status change now fails to queue.
    host.log.clear();
    host.calls.clear();
    EXPECT_TRUE(Call(plugin, "ShutdownIO").IsEmpty());
    EXPECT_TRUE(host.calls.empty());
    host.RaiseStatusChange("2", "A", 3);
    host.RaiseEvent({Variant(int32_t{32})});
    EXPECT_EQ(host.log, (std::vector<LogEntry>{{"Corvane", "HSEvent Line 20 Object variable not set"}}));
    // The component stays started.
    host.calls.clear();
    EXPECT_EQ(Call(plugin, "InitIO", int32_t{0}), Variant(""));
    EXPECT_TRUE(host.calls.empty());

    // An error inside a member reaches the host as an error number.
    EXPECT_EQ(ErrorNumberOf([&] { Call(plugin, "Name", 1); }), 450);

    factory->vtbl->release(factory);
    EXPECT_EQ(can_unload_now(), 1);  // the objects are still held
  }

  // StopWatch through its factory (class identifiers match without case).
  {
    cv_object* factory = nullptr;
    ASSERT_EQ(get_class_object("HSPI_CORVANE.STOPWATCH", &factory), 0);
    cv_object* raw = CreateInstance(factory);
    factory->vtbl->release(factory);
    ASSERT_NE(raw, nullptr);
    Variant watch(automation::Import(raw));
    raw->vtbl->release(raw);
    EXPECT_EQ(Call(watch, "Count"), Variant(int32_t{0}));
    EXPECT_EQ(Call(watch, "Report"), Variant("Count=0, Last=0, Avg=0, Max=0, Min=0"));
    EXPECT_TRUE(Call(watch, "StartTime").IsEmpty());
    EXPECT_TRUE(Call(watch, "StopTime").IsEmpty());
    EXPECT_TRUE(Call(watch, "StopTime").IsEmpty());
    Variant count = Call(watch, "Count");
    EXPECT_EQ(count, Variant(int32_t{2}));
    EXPECT_EQ(Call(watch, "Average").type(), automation::VarType::Long);
    EXPECT_EQ(can_unload_now(), 1);
  }

  // Everything above is released except the listener the host still holds.
  EXPECT_EQ(can_unload_now(), 1);
  host.listeners.clear();
  EXPECT_EQ(can_unload_now(), 0);
  EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
}  // namespace corvane
