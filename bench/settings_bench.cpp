// The host's settings reads as the plug-in makes them, through hs's
// GetIniSetting on the demo site's INI files: the five reads of one request
// (one look at each file, the rest from memory), a read outside a request
// (a look at the file each time), and the last key of a section of 500.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "automation/dispatch.h"
#include "host/host_objects.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using automation::Variant;

class SettingsOnly : public host::HostBackend {
 public:
  explicit SettingsOnly(const fs::path& config) : ini_(config) {}
  std::string HostVersion() override { return "1"; }
  host::IniStore& Settings() override { return ini_; }
  void Log(const std::string&, const std::string&) override {}
  std::string AppPath() override { return {}; }
  void RegisterEventListener(int32_t, const Variant&) override {}
  std::shared_ptr<host::DeviceStore> DeviceList() override { return nullptr; }
  void PluginExecX10(const std::string&, const std::string&, std::optional<int32_t>) override {}
  std::string SunEvent(bool) override { return {}; }
  void RegisterMenu(const std::string&, const std::string&) override {}

 private:
  host::IniStore ini_;
};

// The demo site's config/ in a temporary folder, with a section of 500 keys
// added, left alone long enough for what is read of it to be kept.
class Settings {
 public:
  Settings() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-ini-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::copy(fs::path(CORVANE_SOURCE_DIR) / "demo" / "site" / "config", root_, fs::copy_options::recursive);
    std::ofstream big(root_ / "big.ini");
    big << "[Many]\n";
    for (int i = 0; i < 500; ++i) big << "Key" << i << "=value " << i << "\n";
    big.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    backend_ = std::make_unique<SettingsOnly>(root_);
    link_ = std::make_shared<host::HostLink>(host::HostLink{backend_.get()});
    hs = host::MakeHsObject(link_);
  }
  ~Settings() {
    link_->backend = nullptr;
    fs::remove_all(root_);
  }
  host::IniStore& store() { return backend_->Settings(); }

  Variant hs;

 private:
  fs::path root_;
  std::unique_ptr<SettingsOnly> backend_;
  std::shared_ptr<host::HostLink> link_;
};

Variant Read(const Variant& hs, const char* section, const char* key, const char* file) {
  return automation::Call(hs, "GetIniSetting", section, key, "", file);
}

void HostSettingsRequest(benchmark::State& state) {
  Settings s;
  for (auto _ : state) {
    host::IniStore::Look look = s.store().HoldLook();
    benchmark::DoNotOptimize(Read(s.hs, "General", "Background", "Corvane.ini"));
    benchmark::DoNotOptimize(Read(s.hs, "General", "Refresh", "Corvane.ini"));
    benchmark::DoNotOptimize(Read(s.hs, "header.asp", "strPageTitle", "includes.ini"));
    benchmark::DoNotOptimize(Read(s.hs, "header.asp", "UseSecurity", "includes.ini"));
    benchmark::DoNotOptimize(Read(s.hs, "Settings", "usesecurity", "web_settings.ini"));
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(HostSettingsRequest);

void HostSettingsReadOutsideARequest(benchmark::State& state) {
  Settings s;
  for (auto _ : state) benchmark::DoNotOptimize(Read(s.hs, "header.asp", "UseSecurity", "includes.ini"));
}
BENCHMARK(HostSettingsReadOutsideARequest);

void HostSettingsLastOfManyKeys(benchmark::State& state) {
  Settings s;
  host::IniStore::Look look = s.store().HoldLook();
  for (auto _ : state) benchmark::DoNotOptimize(Read(s.hs, "many", "KEY499", "big.ini"));
}
BENCHMARK(HostSettingsLastOfManyKeys);

}  // namespace
