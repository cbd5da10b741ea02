// "MSScriptControl.ScriptControl": the script engine as an automation object,
// for programs that run script text they do not compile in (the host's
// include files).
//
// Late-bound members:
//   Language          "VBScript" (any letter case); any other value raises
//                     error 5. AddCode, AddObject, Run, Eval and
//                     ExecuteStatement need it set first (error 5 otherwise).
//   AllowUI           whether a script may show a message box (MsgBox goes to
//                     the platform's message box); without it MsgBox raises
//                     error 70. Default True.
//   Timeout           milliseconds each call into the script may run; longer
//                     stops it with the engine's time-out error (the script
//                     host stays usable). -1 (or any value of 0 or less): no
//                     limit. Default 10000.
//   AddObject(name, object [, add members])
//                     makes the object a global name of the script; with add
//                     members True its members are global names too. A name
//                     added before raises error 457.
//   AddCode(text)     compiles the text and runs its script-level code. A
//                     syntax error adds nothing of the text.
//   Run(name [, arguments...])
//                     calls a script procedure, arguments by reference;
//                     returns its result.
//   Eval(expression), ExecuteStatement(statement)
//   Error             the last error: Number, Description, Source, Line,
//                     Column, Clear. Number 0 after a call that succeeded.
//   Reset             drops all code and objects; the settings stay.
//
// Every error raised out of a call carries the engine's number and
// description, with the script line appended when it is known
// ("Expected 'Then' (line 3)"), so a log entry names the place.
#pragma once

#include "automation/object.h"

namespace corvane::script {

inline constexpr const char* kScriptControlClass = "MSScriptControl.ScriptControl";
inline constexpr int32_t kDefaultTimeout = 10000;

automation::Ref<automation::Object> NewScriptControl();

// Makes CreateObject("MSScriptControl.ScriptControl") give a new one.
void RegisterScriptControl();

}  // namespace corvane::script
