// The built-in page header kept between requests: a full screen whose every
// input of the header is the same as at the last one it was built for takes
// that header's text, with the clock's texts of this second written into it,
// without a settings read, a file look, a database query or a host call.
//
// The inputs compared: the header's argument; the host interface; the
// host's settings files (hs.SettingsChangeCount), which hold the header
// settings, the weather data, the general settings and the registry store;
// the folders of the site files the header read and every folder above them
// up to the site folder (the system's watch of each, inotify: an entry made,
// changed, removed or renamed); the menu database, when the header queried
// it (platform/database.h, DatabaseChangeCount); the page chrome's state
// after the start and the security check (web settings, the client's kind,
// name and level); the client's address; the clock's minute, for the host's
// sunrise and sunset. The clock's second and day are no input: the texts of
// the clock and the date are written anew into each page.
//
// A header whose build logged anything, a host or platform that cannot tell
// its changes, a folder that cannot be watched, or the array form of the
// argument keeps nothing: every such request builds the whole header, so its
// log entries are written per request.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chrome/logo_bar.h"
#include "core/request_context.h"
#include "core/state.h"
#include "util/fast_string.h"

namespace corvane::chrome {

// The built-in header of a page (CustomHeader), kept or built, appended to
// `page` as one piece; or returned.
void AddKeptCustomHeader(PluginState& st, RequestContext& req, const Variant& parameters, util::FastString& page);
std::string KeptCustomHeader(PluginState& st, RequestContext& req, const Variant& parameters);

// Told by the header's pieces while it is built: a site file looked at or
// read (its host path), a query of the menu database.
void NoteSiteFile(PluginState& st, const std::string& host_path);
void NoteMenuQuery(PluginState& st);

// What a header is compared by.
struct HeaderKey {
  std::string arg;
  std::optional<uint64_t> settings;
  std::vector<std::optional<uint64_t>> folders;  // of KeptHeader::watched, in order
  std::optional<uint64_t> database;
  std::string address;
  int64_t minute = 0;
  ChromeSection chrome;
};

struct KeptHeader {
  // The build under way: the site files it looked at, whether it queried.
  bool recording = false;
  std::vector<std::string> files;
  bool queried = false;
  // The folders (local paths) whose changes every kept header is keyed by;
  // a build that read a file of another folder adds it and keeps nothing.
  std::vector<std::string> watched;

  struct Entry {
    Variant hs;
    HeaderKey inputs;
    bool uses_database = false;
    ChromeSection after;  // the chrome state the header left
    bool changes_chrome = false;  // `after` differs from the chrome state of the inputs
    std::shared_ptr<const std::string> text;  // referred to by the pages it goes into
    std::vector<ClockText> clock;              // where the clock texts stand in `text`
  };
  std::deque<Entry> entries;  // the newest first
  uint64_t served = 0;        // headers answered from a kept text

  // The clock's texts of the last second and day written.
  int64_t second = -1, day = -1;
  std::string general_date, short_date;
};

}  // namespace corvane::chrome
