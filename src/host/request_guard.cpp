#include "host/request_guard.h"

#include "automation/object.h"
#include "automation/trim.h"

namespace corvane::host {

using automation::Trim;
using automation::kSpacesAndTabs;

namespace {

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "host:port" in lower case, the default port 80 left out.
std::optional<std::string> Authority(std::string_view authority) {
  auto name = HostHeaderName(authority);
  if (!name) return std::nullopt;
  std::string port;
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
    port = std::string(authority.substr(colon + 1));
  if (port == "80") port.clear();
  std::string out = name->find(':') != std::string::npos ? "[" + *name + "]" : *name;
  return port.empty() ? out : out + ":" + port;
}

// The origin of an absolute URL ("http://a:1/x" gives "http://a:1").
std::optional<std::string> OriginOf(std::string_view url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  std::string scheme = automation::Lower(url.substr(0, scheme_end));
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  auto authority = Authority(rest);
  if (!authority) return std::nullopt;
  return scheme + "://" + *authority;
}

}  // namespace

std::optional<std::string> HostHeaderName(std::string_view host_header) {
  std::string_view h = Trim(host_header, kSpacesAndTabs);
  std::string_view name;
  if (!h.empty() && h.front() == '[') {
    size_t close = h.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = h.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !AllDigits(after.substr(1)))) return std::nullopt;
    name = h.substr(1, close - 1);
  } else {
    size_t colon = h.find(':');
    if (colon != std::string_view::npos && !AllDigits(h.substr(colon + 1))) return std::nullopt;
    name = h.substr(0, colon);
  }
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7f || c == '/' || c == '@' || c == '\\') return std::nullopt;
  return automation::Lower(name);
}

bool IsOwnHost(std::string_view host_header, const std::vector<std::string>& own_names) {
  auto name = HostHeaderName(host_header);
  if (!name) return false;
  for (std::string_view own : own_names) {
    if (own.size() >= 2 && own.front() == '[' && own.back() == ']') own = own.substr(1, own.size() - 2);
    if (!own.empty() && own.back() == '.') own.remove_suffix(1);
    if (automation::EqualsNoCase(own, *name)) return true;
  }
  return false;
}

std::optional<std::string> ForeignOrigin(const RequestOrigin& from, std::string_view host_header) {
  if (from.sec_fetch_site) {
    std::string site = automation::Lower(Trim(*from.sec_fetch_site, kSpacesAndTabs));
    if (site == "cross-site" || site == "same-site") return "Sec-Fetch-Site: " + site;
  }
  auto own_authority = Authority(host_header);
  const std::string own = own_authority ? "http://" + *own_authority : std::string();
  if (from.origin) {
    auto origin = OriginOf(Trim(*from.origin, kSpacesAndTabs));
    if (!origin || *origin != own) return "Origin: " + std::string(Trim(*from.origin, kSpacesAndTabs));
  }
  if (from.referer && !Trim(*from.referer, kSpacesAndTabs).empty()) {
    auto origin = OriginOf(Trim(*from.referer, kSpacesAndTabs));
    if (!origin || *origin != own) return "Referer from " + (origin ? *origin : std::string("an unknown origin"));
  }
  return std::nullopt;
}

}  // namespace corvane::host
