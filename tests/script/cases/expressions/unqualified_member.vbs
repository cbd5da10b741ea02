' `.member` with no With around it is runtime error 505, which On Error
' catches like any other; the rest of the script runs.
WScript.Echo "start"
On Error Resume Next
x = .Missing
WScript.Echo Err.Number, Err.Description
Err.Clear
.Run 1
WScript.Echo Err.Number
Sub P
  .Value = 2
End Sub
Err.Clear
P
WScript.Echo Err.Number
On Error GoTo 0
With New RegExp
  .Pattern = "a"
  WScript.Echo .Test("cat")
End With
.Missing
WScript.Echo "not reached"
