WScript.Echo "this never runs"
If True Then
  x = (1 +
End If
