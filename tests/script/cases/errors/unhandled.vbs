WScript.Echo "start"
Sub Fails
  x = 1
  y = x / 0
End Sub
Fails
WScript.Echo "never"
