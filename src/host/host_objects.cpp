/*
 * Wraps the host's services in late-bound objects for the plug-in. Each class has a static member
 * table that maps names to small functions, which check the argument count, convert the Variants
 * and pass the call on. The hs and frm objects look the backend up through the shared HostLink on
 * each call, so cutting the link stops them at once. Device objects and enumerators hold shared
 * pointers to their own data instead and do not consult the link. Failures to read or write
 * settings are turned into automation errors before they reach the plug-in.
 */
#include "host/host_objects.h"

#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane::host {

using automation::Args;
using automation::Error;
using automation::ExpectArgs;
using automation::MemberTable;
using automation::Variant;
namespace err = automation::err;

namespace {

constexpr int32_t kPathFileAccessError = 75;

// Fetched anew for each use and not stored, because the link can be cut between two calls from the
// plug-in. A null link and a cut link raise the same error.
HostBackend& Backend(const std::shared_ptr<HostLink>& link) {
  if (!link || !link->backend) throw Error(err::kObjectNotSet, "The host has shut down");
  return *link->backend;
}

// An object Variant that refers to no object; GetNext returns it at the end of the walk.
Variant Nothing() { return Variant(automation::Ref<automation::Object>()); }

// A count as the platform's Integer when it fits, else a Long.
Variant CountValue(size_t n) {
  // 32767 still goes out as an Integer, 32768 becomes a Long.
  if (n <= static_cast<size_t>(std::numeric_limits<int16_t>::max())) return Variant(static_cast<int16_t>(n));
  return Variant(static_cast<int32_t>(n));
}

// Runs work that reads or writes settings files, with the host's failures as
// the platform's errors: a bad file name is error 5, a file that cannot be
// read or written error 75 (the plug-in's own error handling sees either).
template <class Work>
auto WithSettings(const std::string& what, Work work) {
  // Only these two exception types are translated; others pass through unchanged. The prefix in
  // what is used for error 75 only, while error 5 carries the bare text of the exception.
  try {
    return work();
  } catch (const std::invalid_argument& e) {
    throw Error(err::kInvalidProcedureCall, e.what());
  } catch (const std::system_error& e) {
    throw Error(kPathFileAccessError, what + ": " + e.what());
  }
}

// The index counts from 0: with index 3, a call with three arguments falls back to settings.ini.
// An argument that is present is used as it is, even if it is blank.
std::string SettingsFile(Args a, size_t index) {
  return a.size() > index ? a[index].ToString() : std::string(kHostSettingsFile);
}

// Holds only the link, which does not own the backend, so references the plug-in keeps do not
// prolong the host's life.
class HsObject : public automation::Dispatchable<HsObject> {
 public:
  explicit HsObject(std::shared_ptr<HostLink> link) : link_(std::move(link)) {}

  HostBackend& backend() const { return Backend(link_); }

  // When Get finds no value, the third argument comes back as the very Variant the caller passed,
  // so a numeric default stays a number and is not turned into text.
  Variant GetIniSetting(Args a) {
    ExpectArgs(a, 3, 4);
    std::string file = SettingsFile(a, 3);
    auto value = WithSettings("Cannot read the setting",
                              [&] { return backend().Settings().Get(file, a[0].ToString(), a[1].ToString()); });
    if (!value) return a[2];
    return Variant(std::move(*value));
  }

  // Catches for itself instead of using WithSettings, since a failed write is also logged with
  // section, key and file before it is raised as error 75. A bad file name raises error 5 and adds
  // no log entry here.
  void SaveIniSetting(Args a) {
    ExpectArgs(a, 3, 4);
    std::string file = SettingsFile(a, 3);
    try {
      backend().Settings().Set(file, a[0].ToString(), a[1].ToString(), a[2].ToString());
    } catch (const std::invalid_argument& e) {
      throw Error(err::kInvalidProcedureCall, e.what());
    } catch (const std::system_error& e) {
      // Refused: the file stays as it was.
      backend().Log("Host", "Not saved: [" + a[0].ToString() + "] " + a[1].ToString() + " in " + file + ": " + e.what());
      throw Error(kPathFileAccessError, std::string("Cannot save the setting: ") + e.what());
    }
  }

  Variant GetDevice(Args a) {
    ExpectArgs(a, 1);
    int32_t i = a[0].ToLong();
    // Held for the whole call, so that the count and the lookup use the same store.
    auto store = backend().DeviceList();
    // Device numbers start at 1: with three devices, 1 reads At(0), 3 reads At(2), and 0 or 4
    // raises the subscript error.
    if (i < 1 || static_cast<size_t>(i) > store->Count()) throw Error(err::kSubscriptOutOfRange);
    auto info = store->At(static_cast<size_t>(i - 1));
    // A device object dereferences its info directly, so a null one must be stopped here, even
    // after the range check.
    if (!info) throw Error(err::kSubscriptOutOfRange);
    return MakeDeviceObject(std::move(info));
  }

  void ExecX10(Args a) {
    ExpectArgs(a, 2, 3);
    std::optional<int32_t> level;
    // An omitted or Empty level stays nullopt, which lets the backend tell it from an explicit 0.
    if (a.size() == 3 && !a[2].IsEmpty()) level = a[2].ToLong();
    backend().PluginExecX10(a[0].ToString(), a[1].ToString(), level);
  }

  // Built once, on first use, and shared by all instances; that is why each function gets its
  // object as a parameter and captures none. Members without a result return a default Variant.
  static const MemberTable<HsObject>& Members() {
    static const auto table =
        MemberTable<HsObject>()
            .Getter("Version",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 0);
                      return Variant(WithSettings("Cannot read the version", [&] { return h.backend().HostVersion(); }));
                    })
            .Method("GetIniSetting", [](HsObject& h, Args a) { return h.GetIniSetting(a); })
            .Getter("SettingsChangeCount",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 0);
                      // Handed out as a double, which holds whole numbers exactly up to 2^53. If
                      // the store has no count, the default Variant is returned instead.
                      std::optional<uint64_t> count = h.backend().Settings().ChangeCount();
                      return count ? Variant(static_cast<double>(*count)) : Variant();
                    })
            .Method("saveIniSetting",
                    [](HsObject& h, Args a) {
                      h.SaveIniSetting(a);
                      return Variant();
                    })
            .Method("writelog",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 2);
                      h.backend().Log(a[0].ToString(), a[1].ToString());
                      return Variant();
                    })
            .Method("GetAppPath",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 0);
                      return Variant(h.backend().AppPath());
                    })
            .Method("RegisterEventCB",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 2);
                      int32_t mask = a[0].ToLong();
                      // A value that is no object and an object Variant that holds nothing raise
                      // different errors. Both tests come before the registration, so the backend
                      // never gets a null listener from here.
                      if (!a[1].IsObject()) throw Error(err::kObjectRequired);
                      if (!a[1].AsObject()) throw Error(err::kObjectNotSet);
                      h.backend().RegisterEventListener(mask, a[1]);
                      return Variant();
                    })
            .Method("GetDeviceEnumerator",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 0);
                      return MakeDeviceEnumerator(h.backend().DeviceList());
                    })
            .Getter("DeviceCount",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 0);
                      return CountValue(h.backend().DeviceList()->Count());
                    })
            .Method("GetDevice", [](HsObject& h, Args a) { return h.GetDevice(a); })
            .Method("DeviceStatus",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 1);
                      return Variant(h.backend().DeviceList()->Status(a[0].ToString()));
                    })
            .Method("ExecX10",
                    [](HsObject& h, Args a) {
                      h.ExecX10(a);
                      return Variant();
                    })
            .Getter("sunrise",
                    [](HsObject& h, Args a) {
                      ExpectArgs(a, 0);
                      // True asks for sunrise, false below for sunset. Working it out may read
                      // settings, so a failure there surfaces as error 5 or 75.
                      return Variant(WithSettings("Cannot read the place", [&] { return h.backend().SunEvent(true); }));
                    })
            .Getter("sunset", [](HsObject& h, Args a) {
              ExpectArgs(a, 0);
              return Variant(WithSettings("Cannot read the place", [&] { return h.backend().SunEvent(false); }));
            });
    return table;
  }
  std::string TypeName() const override { return "hsapplication"; }

 private:
  std::shared_ptr<HostLink> link_;
};

// Receives hs ready-made, so each GetHSIface call hands out the same Variant instead of building a
// new object.
class FrmObject : public automation::Dispatchable<FrmObject> {
 public:
  FrmObject(std::shared_ptr<HostLink> link, Variant hs) : link_(std::move(link)), hs_(std::move(hs)) {}

  static const MemberTable<FrmObject>& Members() {
    static const auto table = MemberTable<FrmObject>()
                                  .Method("GetHSIface",
                                          [](FrmObject& f, Args a) {
                                            ExpectArgs(a, 0);
                                            // Called only for its error: returning hs_ alone would
                                            // not touch the link, and a plug-in could still fetch
                                            // hs after shutdown.
                                            Backend(f.link_);
                                            return f.hs_;
                                          })
                                  .Method("RegisterMenu", [](FrmObject& f, Args a) {
                                    ExpectArgs(a, 2);
                                    Backend(f.link_).RegisterMenu(a[0].ToString(), a[1].ToString());
                                    return Variant();
                                  });
    return table;
  }
  std::string TypeName() const override { return "frmMain"; }

 private:
  std::shared_ptr<HostLink> link_;
  Variant hs_;
};

// Reads from the DeviceInfo it was made with and asks neither link nor store, so it can still be
// read after shutdown. The info must not be null, since the getters dereference it.
class DeviceObject : public automation::Dispatchable<DeviceObject> {
 public:
  explicit DeviceObject(std::shared_ptr<const DeviceInfo> info) : info_(std::move(info)) {}

  static const MemberTable<DeviceObject>& Members() {
    // Makes a getter from a pointer to a text field, so that the four text members share one body.
    // The field is captured by value because the getter outlives this call.
    auto text = [](std::string DeviceInfo::*field) {
      return [field](DeviceObject& d, Args a) {
        ExpectArgs(a, 0);
        return Variant((*d.info_).*field);
      };
    };
    static const auto table = MemberTable<DeviceObject>()
                                  .Getter("hc", text(&DeviceInfo::house))
                                  .Getter("dc", text(&DeviceInfo::unit))
                                  .Getter("location", text(&DeviceInfo::location))
                                  .Getter("Name", text(&DeviceInfo::name))
                                  .Getter("can_dim", [](DeviceObject& d, Args a) {
                                    ExpectArgs(a, 0);
                                    return Variant(d.info_->can_dim);
                                  });
    return table;
  }
  std::string TypeName() const override { return "DeviceClass"; }

 private:
  std::shared_ptr<const DeviceInfo> info_;
};

// A walk over the devices as they were when it was made. CountChanged tells
// whether the host's list has grown or shrunk since; the walk does not start
// over by itself.
class DeviceEnumerator : public automation::Dispatchable<DeviceEnumerator> {
 public:
  // The store must not be null: its list is copied here, and CountChanged asks it again later.
  explicit DeviceEnumerator(std::shared_ptr<DeviceStore> store) : store_(std::move(store)), items_(store_->List()) {}

  static const MemberTable<DeviceEnumerator>& Members() {
    static const auto table = MemberTable<DeviceEnumerator>()
                                  .Getter("Finished",
                                          [](DeviceEnumerator& e, Args a) {
                                            ExpectArgs(a, 0);
                                            return Variant(e.next_ >= e.items_.size());
                                          })
                                  .Getter("CountChanged",
                                          [](DeviceEnumerator& e, Args a) {
                                            ExpectArgs(a, 0);
                                            // Compares sizes only: a walk over 5 devices gives
                                            // true while the store counts 6, and false again once
                                            // it is back at 5.
                                            return Variant(e.store_->Count() != e.items_.size());
                                          })
                                  .Method("GetNext", [](DeviceEnumerator& e, Args a) {
                                    ExpectArgs(a, 0);
                                    // Calls past the end leave next_ alone, so they keep returning
                                    // no object and Finished stays true.
                                    if (e.next_ >= e.items_.size()) return Nothing();
                                    return MakeDeviceObject(e.items_[e.next_++]);
                                  });
    return table;
  }
  std::string TypeName() const override { return "clsDeviceEnumeration"; }

 private:
  // Must stay declared before items_: fields are initialised in this order, and the constructor
  // fills items_ through store_.
  std::shared_ptr<DeviceStore> store_;
  std::vector<std::shared_ptr<const DeviceInfo>> items_;
  size_t next_ = 0;
};

}  // namespace

// The classes above are local to this file, so other code gets its objects through these
// functions, already wrapped in a Variant.
Variant MakeHsObject(std::shared_ptr<HostLink> link) { return Variant(automation::MakeRef<HsObject>(std::move(link))); }

Variant MakeFrmObject(std::shared_ptr<HostLink> link, Variant hs) {
  return Variant(automation::MakeRef<FrmObject>(std::move(link), std::move(hs)));
}

Variant MakeDeviceObject(std::shared_ptr<const DeviceInfo> info) {
  return Variant(automation::MakeRef<DeviceObject>(std::move(info)));
}

Variant MakeDeviceEnumerator(std::shared_ptr<DeviceStore> store) {
  return Variant(automation::MakeRef<DeviceEnumerator>(std::move(store)));
}

}  // namespace corvane::host
