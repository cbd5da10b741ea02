// ASP-style request and response objects for calling the real plug-in's
// DeviceGridAsp from a host test, as the host's web server would.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "host/host_core.h"
#include "host/host_services.h"

namespace corvane::host::testing {

using Values = std::map<std::string, std::string>;

// A request collection: col(key) and col.item(key), "" when absent.
inline automation::Variant RequestCollection(Values values) {
  auto c = automation::MakeRef<automation::FunctionObject>("IRequestDictionary");
  auto item = [values](automation::Args a) {
    automation::ExpectArgs(a, 1);
    auto it = values.find(a[0].ToString());
    return automation::Variant(it == values.end() ? std::string() : it->second);
  };
  c->On("item", item).On("", item);
  return automation::Variant(c);
}

// An ASP-style request from 127.0.0.1: QueryString, Form and
// ServerVariables, each called with a key or without one (then the
// collection itself).
inline automation::Variant Request(Values query, Values form = {}) {
  auto r = automation::MakeRef<automation::FunctionObject>("IRequest");
  auto member = [](automation::Variant collection) {
    return [collection](automation::Args a) {
      return a.empty() ? collection : automation::Call(collection, "item", a[0]);
    };
  };
  r->On("QueryString", member(RequestCollection(std::move(query))));
  r->On("Form", member(RequestCollection(std::move(form))));
  r->On("ServerVariables", member(RequestCollection({{"REMOTE_ADDR", "127.0.0.1"},
                                                     {"HTTP_USER_AGENT", "component test"},
                                                     {"AUTH_USER", ""},
                                                     {"PATH_INFO", kDevicePagePath}})));
  return automation::Variant(r);
}

inline automation::Variant Response(std::vector<std::string>& redirects) {
  auto r = automation::MakeRef<automation::FunctionObject>("IResponse");
  r->On("Redirect", [&redirects](automation::Args a) {
    redirects.push_back(a[0].ToString());
    return automation::Variant();
  });
  return automation::Variant(r);
}

}  // namespace corvane::host::testing
