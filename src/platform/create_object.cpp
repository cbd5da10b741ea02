/*
 * Keeps one process-wide table from lower-case class id to factory function, whose mutex guards
 * each lookup and registration.
 */
#include "platform/create_object.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/dictionary.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/recordset.h"
#include "platform/registry.h"

namespace corvane::platform {

namespace {

using Factory = std::function<automation::Ref<automation::Object>()>;

struct Classes {
  std::mutex mu;
  // Keys must be written in lower case here, since lookups lower the id first.
  std::unordered_map<std::string, Factory> make{
      {"scripting.filesystemobject", NewFileSystemObject},
      {"scripting.dictionary", NewDictionary},
      {"wscript.shell", NewShell},
      {"adodb.recordset", NewRecordset},
  };
};

// Built on first use, so a registration during another file's static initialization finds it
// ready.
Classes& AllClasses() {
  static Classes classes;
  return classes;
}

}  // namespace

automation::Variant CreateObject(std::string_view class_id) { return Current().CreateObject(class_id); }

automation::Variant CreateRegisteredObject(std::string_view class_id) {
  // Copied out so that it runs after the lock is released: a factory that creates or registers
  // another class would otherwise deadlock on the non-recursive mutex.
  Factory make;
  {
    Classes& classes = AllClasses();
    std::lock_guard lock(classes.mu);
    auto it = classes.make.find(automation::Lower(class_id));
    if (it == classes.make.end()) throw automation::Error(automation::err::kCannotCreateObject);
    make = it->second;
  }
  return automation::Variant(make());
}

void RegisterObjectClass(std::string_view class_id, Factory make) {
  Classes& classes = AllClasses();
  std::lock_guard lock(classes.mu);
  classes.make[automation::Lower(class_id)] = std::move(make);
}

}  // namespace corvane::platform
