#include "chrome/kept_start.h"

#include "chrome/menu_db.h"
#include "chrome/security.h"
#include "chrome/support.h"
#include "core/host_interface.h"
#include "platform/database.h"
#include "platform/platform.h"

namespace corvane::chrome {

struct KeptStart {
  StartInputs inputs;
  // ENHANCED with a menu database: the database counts, and the client's
  // rows were stamped in this second (none: the client has no rows).
  bool uses_database = false;
  std::optional<int64_t> stamped_second;
  std::optional<std::string> address, auth_user, user_agent;
  ChromeSection chrome;
};

namespace {

// The server variables the start read, as it read them.
bool SameFacts(const KeptStart& k, RequestContext& req) {
  if (k.address && req.ClientAddress() != *k.address) return false;
  if (k.auth_user && req.AuthUser() != *k.auth_user) return false;
  if (k.user_agent && req.UserAgent() != *k.user_agent) return false;
  return true;
}

void Keep(PluginState& st, RequestContext& req, const StartInputs& before) {
  if (st.entries_logged != before.entries_logged || !before.settings || !st.stamps.pending.empty()) return;
  if (platform::SiteFolder().empty()) return;
  auto k = std::make_shared<KeptStart>();
  k->inputs = before;
  const std::string mode = Upper(st.chrome.UseSecurity);
  // The start read the address for ENHANCED and for each touch-screen
  // address, the authenticated name for BASIC, the user agent always.
  if (mode == "ENHANCED" || !st.chrome.TouchScreenIps.empty()) k->address = req.ClientAddress();
  if (mode == "BASIC") k->auth_user = req.AuthUser();
  k->user_agent = req.UserAgent();
  if (mode == "ENHANCED" && HasMenuDatabase(st)) {
    if (st.chrome.DbPath != before.db_path || !before.database) return;
    k->uses_database = true;
    auto stamped = st.stamps.written.find({st.chrome.DbPath, *k->address});
    if (stamped != st.stamps.written.end()) k->stamped_second = stamped->second;
  }
  k->chrome = st.chrome;
  st.kept_start = std::move(k);
}

bool UseKept(PluginState& st, RequestContext& req) {
  const KeptStart* k = st.kept_start.get();
  if (!k || !st.stamps.pending.empty() || !SameObject(k->inputs.hs, st.host.hs)) return false;
  if (req.SettingsCount(st.host.hs) != k->inputs.settings) return false;
  if (k->uses_database) {
    if (MenuDatabaseCount(req, k->inputs.db_path) != k->inputs.database) return false;
    if (k->stamped_second && *k->stamped_second != StampSecond(Now())) return false;
  }
  if (!SameFacts(*k, req)) return false;
  st.chrome = k->chrome;
  return true;
}

}  // namespace

StartInputs BeforeStart(PluginState& st, RequestContext& req) {
  StartInputs in;
  in.hs = st.host.hs;
  in.entries_logged = st.entries_logged;
  in.settings = req.SettingsCount(st.host.hs);
  // The database of the last start: the count is asked before the query,
  // so a change made meanwhile shows at the next request.
  in.db_path = st.chrome.DbPath;
  if (HasMenuDatabase(st)) in.database = platform::DatabaseChangeCount(in.db_path);
  return in;
}

void KeepStart(PluginState& st, RequestContext& req, const StartInputs& before) {
  // The start may have stamped the session: the header asks the count anew.
  req.ForgetCount();
  st.kept_start.reset();
  try {
    Keep(st, req, before);
  } catch (const automation::Error&) {
    st.kept_start.reset();  // a fact that cannot be read is no input to compare
  }
}

bool UseKeptStart(PluginState& st, RequestContext& req) {
  try {
    return UseKept(st, req);
  } catch (const automation::Error&) {
    return false;
  }
}

}  // namespace corvane::chrome
