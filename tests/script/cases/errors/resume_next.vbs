' On Error Resume Next goes on with the statement after the failing one; a
' failing test of an If runs its Then part.
On Error Resume Next
x = 1 / 0
WScript.Echo "after", Err.Number, Err.Description
Err.Clear
WScript.Echo "cleared", Err.Number
If 1 / 0 = 5 Then
  WScript.Echo "then part"
Else
  WScript.Echo "else part"
End If
y = 7
y = CUnknownThing(1) + 1
WScript.Echo "y", y
If False Then WScript.Echo "no" Else z = 1 / 0 : WScript.Echo "rest of line"
Err.Raise 1000, "mine", "custom"
WScript.Echo Err.Number, Err.Source, Err.Description
On Error GoTo 0
WScript.Echo Err.Number
