' Without Option Explicit a name springs into being; inside a procedure it
' is a local of that call unless a script-level variable has the name.
Sub SetLocal
  onlyHere = 5
End Sub
SetLocal
WScript.Echo "[" & onlyHere & "]"
shared = 1
Sub SetShared
  shared = 2
End Sub
SetShared
WScript.Echo shared
