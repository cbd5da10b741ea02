// The script host for the host's include files ("Compatibility" on).
//
// `HTMLInit` creates the script engine ("MSScriptControl.ScriptControl"),
// sets it up (VBScript, user interface allowed, the host interface as the
// global object "hs", the time-out from "Brisset.ini") and adds the prelude
// that defines `Request`, `Response` and "setObjects". `HTMLBuild` then adds
// the four include files of the host's HTML folder, each after the files it
// includes, and marks the script host ready. Everything is asked of the
// script host by late-bound calls (Language, AllowUI, AddObject, Timeout,
// AddCode), so any script control with those members will do.
//
// Files are found through "Scripting.FileSystemObject" in the host's form:
// GetAppPath() & "\HTML\" & name for HTML includes, & "\Scripts\" & name for
// script files; a name containing ":" or "\\" is taken as written. A missing
// file is skipped silently. The directives are cut out as include_scan.h
// says; HTML includes also lose every "<%" and "%>", their "<!--" become
// "'" and HTTP_USER_AGENT becomes REMOTE_ADDR.
//
// Within one build each file is added once: a file named again (by another
// include, or by an include loop) is skipped, so loops end.
//
// Failures follow the error convention, with the labels "HTMLInit",
// "HTMLBuild", "AccumulateHTMLReferences" and "AccumulateReferences": a file
// the script host rejects (a syntax error) is logged, naming the file, and
// the files added before it stay.
#pragma once

#include <set>
#include <string>

#include "core/state.h"

namespace corvane::chrome {

// The files added to the script host in one build (as local paths).
using LoadedIncludes = std::set<std::string>;

// The prelude added before any include file.
extern const char* const kScriptPrelude;

// The script host's time-out when "Brisset.ini" has no "ScriptTimeout".
inline constexpr int32_t kDefaultScriptTimeout = 60000;

void HTMLInit(PluginState& st);
void HTMLBuild(PluginState& st);

// One HTML include (a name relative to the host's HTML folder), after its
// nested includes.
void AccumulateHTMLReferences(PluginState& st, const std::string& fileName, const Variant& scriptHost,
                              LoadedIncludes& loaded);
// One script file (a name relative to the host's script folder), after its
// nested includes.
void AccumulateReferences(PluginState& st, const std::string& fileName, const Variant& scriptHost,
                          LoadedIncludes& loaded);

}  // namespace corvane::chrome
