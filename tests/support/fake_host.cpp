#include "support/fake_host.h"

#include <memory>

#include "automation/collection.h"

namespace corvane::testing {

using automation::Args;
using automation::Error;
using automation::ExpectArgs;
using automation::FunctionObject;
using automation::Lower;
using automation::MakeRef;

namespace {

std::string Key(const std::string& file, const std::string& section, const std::string& key) {
  return Lower(file) + "|" + Lower(section) + "|" + Lower(key);
}

Variant DeviceObject(FakeHost* host, size_t index) {
  auto d = MakeRef<FunctionObject>("DeviceClass");
  auto field = [host, index](const char* name, auto get) {
    return [host, index, name, get](Args) -> Variant {
      host->traced_device = &host->devices.at(index);
      host->Trace(std::string("DeviceClass.") + name);
      return get(host->devices.at(index));
    };
  };
  d->On("hc", field("hc", [](const FakeDevice& x) { return Variant(x.hc); }))
      .On("dc", field("dc", [](const FakeDevice& x) { return Variant(x.dc); }))
      .On("location", field("location", [](const FakeDevice& x) { return Variant(x.location); }))
      .On("Name", field("Name", [](const FakeDevice& x) { return Variant(x.name); }))
      .On("can_dim", field("can_dim", [](const FakeDevice& x) { return Variant(x.can_dim); }));
  return Variant(d);
}

// A request collection: called with a key, through item(key) or as "".
Variant Dictionary(std::shared_ptr<std::map<std::string, std::string>> values) {
  auto lookup = [values](Args a) -> Variant {
    ExpectArgs(a, 1);
    for (const auto& [k, v] : *values)
      if (automation::EqualsNoCase(k, a[0].ToString())) return Variant(v);
    return {};
  };
  auto d = MakeRef<FunctionObject>("IRequestDictionary");
  d->On("item", lookup).On("", lookup).On("Count", [values](Args) {
    return Variant(static_cast<int32_t>(values->size()));
  });
  return Variant(d);
}

}  // namespace

FakeHost::FakeHost() {
  auto hs = MakeRef<FunctionObject>("HomeSeer");
  auto frm = MakeRef<FunctionObject>("Callback");
  hs_ = Variant(hs);
  frm_ = Variant(frm);

  frm->On("GetHSIface", [this](Args) {
        Record("GetHSIface");
        return hs_is_object ? hs_ : Variant();
      })
      .On("RegisterMenu", [this](Args a) {
        Record("RegisterMenu");
        ExpectArgs(a, 2);
        menus.emplace_back(a[0].ToString(), a[1].ToString());
        return Variant();
      });

  hs->On("Version", [this](Args) {
      Record("Version");
      return Variant(version);
    })
      .On("GetIniSetting",
          [this](Args a) {
            Record("GetIniSetting");
            ExpectArgs(a, 3, 4);
            std::string file = a.size() == 4 ? a[3].ToString() : "settings.ini";
            auto v = Ini(file, a[0].ToString(), a[1].ToString());
            return v ? Variant(*v) : a[2];
          })
      .On("saveIniSetting",
          [this](Args a) {
            Record("saveIniSetting");
            ExpectArgs(a, 4);
            SetIni(a[3].ToString(), a[0].ToString(), a[1].ToString(), a[2].ToString());
            return Variant();
          })
      .On("writelog",
          [this](Args a) {
            Record("writelog");
            ExpectArgs(a, 2);
            log.push_back({a[0].ToString(), a[1].ToString()});
            return Variant();
          })
      .On("GetAppPath",
          [this](Args) {
            Record("GetAppPath");
            return Variant(app_path);
          })
      .On("RegisterEventCB",
          [this](Args a) {
            Record("RegisterEventCB");
            ExpectArgs(a, 2);
            listeners.emplace_back(a[0].ToLong(), a[1]);
            return Variant();
          })
      .On("GetDeviceEnumerator",
          [this](Args) {
            Record("GetDeviceEnumerator");
            auto next = std::make_shared<size_t>(0);
            auto e = MakeRef<FunctionObject>("DeviceEnumerator");
            e->On("Finished",
                  [this, next](Args) {
                    Trace("DeviceEnumerator.Finished");
                    return Variant(*next >= devices.size());
                  })
                .On("CountChanged",
                    [this](Args) {
                      Trace("DeviceEnumerator.CountChanged");
                      return Variant(false);
                    })
                .On("GetNext", [this, next](Args) {
                  Trace("DeviceEnumerator.GetNext");
                  if (*next >= devices.size()) return Variant(automation::Ref<automation::Object>());
                  return DeviceObject(this, (*next)++);
                });
            return Variant(e);
          })
      .On("DeviceCount",
          [this](Args) {
            Record("DeviceCount");
            return Variant(static_cast<int16_t>(devices.size()));
          })
      .On("GetDevice",
          [this](Args a) {
            Record("GetDevice");
            ExpectArgs(a, 1);
            int32_t i = a[0].ToLong();
            if (i < 1 || i > static_cast<int32_t>(devices.size())) throw Error(automation::err::kSubscriptOutOfRange);
            return DeviceObject(this, static_cast<size_t>(i - 1));
          })
      .On("DeviceStatus",
          [this](Args a) {
            Record("DeviceStatus");
            ExpectArgs(a, 1);
            FakeDevice* d = Find(a[0].ToString());
            return d ? d->status : Variant(int32_t{17});
          })
      .On("ExecX10",
          [this](Args a) {
            Record("ExecX10");
            ExpectArgs(a, 3);
            std::string device = a[0].ToString(), command = a[1].ToString();
            int16_t level = a[2].ToInteger();
            exec.emplace_back(device, command, level);
            if (on_exec) on_exec(*this, device, command, level);
            return Variant();
          })
      .On("sunrise",
          [this](Args) {
            Record("sunrise");
            return Variant("6:42 AM");
          })
      .On("sunset", [this](Args) {
        Record("sunset");
        return Variant("5:18 PM");
      });
}

void FakeHost::Record(std::string_view member) {
  calls.emplace_back(member);
  if (failing.count(Lower(member)))
    throw Error(automation::err::kInvalidProcedureCall, "Fake host failure in " + std::string(member));
  Trace(std::string(member));
}

void FakeHost::Trace(std::string member) {
  const size_t ordinal = trace.size();
  trace.push_back(member);
  if (fail_call && *fail_call == ordinal) {
    if (on_fail) on_fail(member);
    throw Error(automation::err::kInvalidProcedureCall, "Fake host failure in " + member);
  }
}

void FakeHost::SetIni(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) {
  ini_[Key(file, section, key)] = value;
}

std::optional<std::string> FakeHost::Ini(const std::string& file, const std::string& section,
                                         const std::string& key) const {
  auto it = ini_.find(Key(file, section, key));
  if (it == ini_.end()) return std::nullopt;
  return it->second;
}

FakeDevice* FakeHost::Find(const std::string& code) {
  for (auto& d : devices)
    if (d.hc + d.dc == code) return &d;
  return nullptr;
}

void FakeHost::RaiseEvent(std::vector<Variant> parms) {
  int32_t type = parms.empty() ? 0 : parms[0].ToLong();
  Variant array(automation::Array::Of(std::move(parms)));
  auto targets = listeners;  // a listener may register more while being called
  for (auto& [mask, listener] : targets)
    if (mask & type) automation::Call(listener, "HSEvent", array);
}

void FakeHost::RaiseStatusChange(const std::string& unit, const std::string& house, int32_t status) {
  RaiseEvent({Variant(int32_t{4}), Variant(unit), Variant(house), Variant(status)});
}

Variant MakeRequest(std::map<std::string, std::string> query, std::map<std::string, std::string> form,
                    std::map<std::string, std::string> server_variables) {
  auto q = std::make_shared<std::map<std::string, std::string>>(std::move(query));
  auto f = std::make_shared<std::map<std::string, std::string>>(std::move(form));
  auto sv = std::make_shared<std::map<std::string, std::string>>(std::move(server_variables));
  Variant qd = Dictionary(q), fd = Dictionary(f), svd = Dictionary(sv);
  auto field = [](Variant dict) {
    return [dict](Args a) -> Variant {
      if (a.empty()) return dict;
      return automation::Invoke(dict, "", automation::CallKind::MethodOrGet, a);
    };
  };
  auto r = MakeRef<FunctionObject>("IRequest");
  r->On("QueryString", field(qd)).On("Form", field(fd)).On("ServerVariables", field(svd));
  return Variant(r);
}

Variant MakeResponse(std::vector<std::string>* redirects) {
  auto r = MakeRef<FunctionObject>("IResponse");
  r->On("Redirect", [redirects](Args a) {
    ExpectArgs(a, 1);
    if (redirects) redirects->push_back(a[0].ToString());
    return Variant();
  });
  return Variant(r);
}

}  // namespace corvane::testing
