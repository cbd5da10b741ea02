Option Explicit
Dim a
a = 1
WScript.Echo a
Sub Uses
  Dim local
  local = 2
  WScript.Echo local
  undeclared = 3
End Sub
Uses
