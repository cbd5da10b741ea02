' A name that nothing defines cannot be called: a type mismatch, at the
' script level and inside a procedure, while the bare name is an empty variable.
On Error Resume Next
x = Width()
WScript.Echo "call", Err.Number
Err.Clear
y = Width
WScript.Echo "bare", Err.Number, IsEmpty(y)
Sub Inside
  On Error Resume Next
  z = Height(1, 2)
  WScript.Echo "inside", Err.Number
  Err.Clear
  n = 5
  w = n()
  WScript.Echo "scalar", Err.Number
  Err.Clear
  a = Array(10, 20)
  WScript.Echo "array", a(1), Err.Number
End Sub
Inside
