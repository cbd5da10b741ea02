// The plug-in's shared state: one object for the whole component, shared by
// every `hspi` the host creates, with one section per owner. Procedures take
// it as their first argument, so a test can give each case a fresh state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/collection.h"
#include "core/change_log.h"
#include "core/device_table.h"

namespace corvane {

namespace util {
class FastString;
}
namespace chrome {
struct KeptStart;
struct KeptHeader;
}
namespace grid {
struct KeptForm;
struct KeptCells;
struct KeptScreen;
}

using automation::Ref;
using automation::Variant;

// Registration with the host (hspi).
struct HostSection {
  Variant hs;            // the host interface
  Variant HostCallback;  // the registration object frm
  bool HostV2 = false;   // the host is version 2 or later
  bool IOStarted = false;
};

// Settings held in memory, and the flags and event queue around them.
struct SettingsSection {
  bool UseExternalIncludes = false;
  std::string WebServerUrl;
  std::string BackgroundColor;
  int32_t RefreshSeconds = 0;
  bool PropertiesRefreshNeeded = false;  // the host reported a configuration change
  bool FullRedrawNeeded = false;         // the next grid request draws every cell
};

// The page buffer of the request being served (the request's own facts
// travel in its RequestContext, core/request_context.h).
struct RequestSection {
  RequestSection();
  ~RequestSection();
  std::unique_ptr<util::FastString> PageBuffer;
  std::unique_ptr<util::FastString> SparePage;  // the last page's buffer, kept for its memory
  bool ScriptFailureLogged = false;  // a chrome script failure of this request was logged
};

// The page chrome's per-request state: the web settings, the client's kind
// and, from the security check, who the client is.
struct ChromeSection {
  bool TouchScreenClient = false;
  int16_t HostVersionLevel = 0;  // 1 for a host at version 1.538 or later
  std::string DbPath;
  std::string RowStyle;
  std::string UseSecurity;
  std::string LinkFileExt;
  std::string DbType;
  std::string UseSlideInMenu;
  std::string AudreyRowStyle;
  std::vector<std::string> TouchScreenIps;
  std::string CurrentUser;
  int16_t SecurityLevel = 0;
  friend bool operator==(const ChromeSection&, const ChromeSection&) = default;
};

// The session stamps of the menu database, by connection string and client
// address: the second each was last written in (seconds since 30 December
// 1899, local time), and the ones a lock held by another connection kept
// from being written (the date serial to write).
struct SessionStamps {
  using Key = std::pair<std::string, std::string>;
  std::map<Key, int64_t> written;
  std::map<Key, double> pending;
};

// The script engine for the host's include files.
struct ScriptSection {
  Variant ScriptHost;
  bool ScriptHostReady = false;
};

// The hidden host event listener, loaded once.
struct ListenerSection {
  Ref<automation::Object> CommAndTimer;
};

// The error being handled, as the platform's Err object holds it: set when a
// labelled step fails, read and cleared by LogMessage.
struct PendingError {
  bool pending = false;
  int32_t number = 0;
  std::string description;
  int32_t step = 0;  // the step number of the failing statement
  void Set(const automation::Error& e, int32_t at_step);
  void Clear() { *this = PendingError{}; }
};

// The full screen's header argument as last made, and what it was made
// from (grid/screen.cpp).
struct HeaderArgument {
  bool made = false;
  bool refresh_needed = false;
  std::string background;
  Variant text;
};

struct PluginState {
  HostSection host;
  SettingsSection settings;
  ChangeLog changeLog;  // the host's status changes for the grid (core/change_log.h)
  RequestSection request;
  ChromeSection chrome;
  SessionStamps stamps;
  ScriptSection script;
  grid::DeviceTable grid;
  ListenerSection listener;
  PendingError err;
  uint64_t entries_logged = 0;  // the entries LogMessage wrote
  // The built-in chrome's last start, kept for requests with the same inputs
  // (chrome/kept_start.h).
  std::shared_ptr<chrome::KeptStart> kept_start;
  // The built-in page header's last texts, kept for requests with the same
  // inputs (chrome/kept_header.h).
  std::shared_ptr<chrome::KeptHeader> kept_header;
  // The setup form's stored settings, kept while the settings files are
  // unchanged (grid/screen.h).
  std::shared_ptr<grid::KeptForm> kept_form;
  // The grid's cells as last drawn, kept while the table is the same.
  std::shared_ptr<grid::KeptCells> kept_cells;
  // The page after its header as last drawn from the kept cells and form.
  std::shared_ptr<grid::KeptScreen> kept_screen;
  HeaderArgument header_argument;
};

// The component's one state, shared by every object the host creates.
PluginState& ComponentState();

// The page buffer of the request being served; Object variable not set when
// no page is open.
util::FastString& CurrentPage(PluginState& st);

// Opens an empty page buffer for a request, reusing the memory of the last
// one closed, so a stream of requests allocates no fresh pages.
util::FastString& OpenPage(PluginState& st);
// Closes the request's page buffer (CurrentPage fails again); its memory is
// kept for the next OpenPage.
void ClosePage(PluginState& st);

}  // namespace corvane
