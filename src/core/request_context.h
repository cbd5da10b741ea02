// One request of the device page as the plug-in reads it: the host's request
// and response objects and the facts read from them. The request entry makes
// one for each request and passes it down to the grid and the chrome; nothing
// of it outlives the request.
//
// Each fact is read from the host's objects once: the client action and the
// position "Seen" by the request entry, the server variables at their first
// use. A server variable whose read fails is read again at its next use, so
// every user of it fails or succeeds as its own step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/variant.h"

namespace corvane {

class RequestContext {
 public:
  // A request without host objects (every server variable read fails).
  RequestContext() = default;
  RequestContext(automation::Variant request, automation::Variant response)
      : request_(std::move(request)), response_(std::move(response)) {}
  RequestContext(RequestContext&&) = default;
  RequestContext& operator=(RequestContext&&) = default;

  const automation::Variant& request() const { return request_; }
  const automation::Variant& response() const { return response_; }

  // The query key "ClientAction"; "xx" after a Save or Rebuild.
  const std::string& action() const { return action_; }
  void set_action(std::string action);
  // A click on an LED: a client action of more than two characters.
  bool IsClick() const { return click_; }

  // The query key "Seen": the last change the requesting page has seen;
  // empty from a tool or a page drawn before pages carried it.
  const std::string& seen() const { return seen_; }
  void set_seen(std::string seen) { seen_ = std::move(seen); }

  // The request's QueryString and Form collections (asked without a key),
  // each asked of the host at its first use and kept while the request
  // runs; a get that fails is asked again at the next use.
  const automation::Variant& QueryCollection();
  const automation::Variant& FormCollection();

  // Server variables of the request, as text.
  const std::string& ClientAddress() { return Read(address_, "REMOTE_ADDR"); }
  const std::string& AuthUser() { return Read(auth_user_, "AUTH_USER"); }
  const std::string& PathInfo() { return Read(path_info_, "PATH_INFO"); }
  const std::string& UserAgent() { return Read(user_agent_, "HTTP_USER_AGENT"); }

  // The host's settings change count (hs.SettingsChangeCount), asked once a
  // request: what is kept by it is compared with the count from before the
  // request read anything, so a change made meanwhile shows at the next
  // request. Nothing when the host cannot tell.
  std::optional<uint64_t> SettingsCount(const automation::Variant& hs);

  // A change count asked once a request for one name (the menu database's
  // connection string): the count the first asker of the request got, or
  // nullptr before it asked. What is kept by it is compared with a count from
  // before the request read or wrote anything, so a change made meanwhile
  // shows at the next request.
  const std::optional<uint64_t>* Count(std::string_view name) const {
    return counted_ && counted_name_ == name ? &count_ : nullptr;
  }
  void SetCount(std::string_view name, std::optional<uint64_t> count) {
    counted_name_.assign(name);
    count_ = count;
    counted_ = true;
  }
  // After a write of the request's own: the next asker asks again.
  void ForgetCount() { counted_ = false; }

  // Why the request did not change what it asked to (a setting that could
  // not be stored, a refused Save): a notice on the setup form.
  std::string notice;
  // The built-in chrome start and security check ran for this request (a
  // Save or Rebuild runs them before it changes anything).
  bool chrome_checked = false;

 private:
  const std::string& Read(std::optional<std::string>& slot, std::string_view name);

  automation::Variant request_;
  automation::Variant response_;
  automation::Variant query_;  // Empty until asked
  automation::Variant form_;
  std::string action_;
  bool click_ = false;
  std::string seen_;
  std::optional<std::string> address_;
  std::optional<std::string> auth_user_;
  std::optional<std::string> path_info_;
  std::optional<std::string> user_agent_;
  std::optional<std::optional<uint64_t>> settings_count_;
  bool counted_ = false;
  std::string counted_name_;
  std::optional<uint64_t> count_;
};

}  // namespace corvane
