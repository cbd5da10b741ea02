' Class_Terminate runs when the last reference goes; Me is the object itself.
Class Res
  Public Tag
  Public Function Self
    Set Self = Me
  End Function
  Private Sub Class_Terminate
    WScript.Echo "terminate " & Tag
  End Sub
End Class
Set a = New Res
a.Tag = "a"
Set b = a
Set a = Nothing
WScript.Echo "still held"
Set b = Nothing
WScript.Echo "released"
Set c = New Res
c.Tag = "c"
WScript.Echo c.Self Is c, c Is Nothing, Nothing Is Nothing
Set c = New Res
c.Tag = "second"
WScript.Echo "end"
