' An error in a procedure without a handler ends it and reaches the
' caller's handler; the caller goes on after the call.
Sub Inner
  WScript.Echo "inner start"
  Err.Raise 5
  WScript.Echo "inner end"
End Sub
Sub Middle
  Inner
  WScript.Echo "middle end"
End Sub
Sub Outer
  On Error Resume Next
  Middle
  WScript.Echo "outer after", Err.Number
End Sub
Outer
Sub Handles
  On Error Resume Next
  Err.Raise 6
  WScript.Echo "handles", Err.Number
End Sub
On Error Resume Next
Handles
WScript.Echo "global", Err.Number
