' Err.Raise keeps all five arguments; what it leaves out comes from the Err
' object as it stands, unless cleared (as the documentation says). Source
' texts are the language's own. Observed behaviour: Err.Raise 0 is error 5,
' a platform failure code such as &H8007000E& becomes the language's error 7.
On Error Resume Next
Sub Show()
  WScript.Echo Err.Number & " | " & Err.Description & " | " & Err.Source & " | " & Err.HelpFile & " | " & Err.HelpContext
End Sub
Err.Raise 1000, "mine", "my text", "help.chm", 42
Show
Err.Raise 5
Show
Err.Clear
Err.Raise 5
Show
Err.Clear
Err.Source = "kept source"
Err.Description = "kept text"
Err.Raise 5
Show
Err.Clear
Err.Raise vbObjectError + 1, , "object error"
Show
Err.Clear
Err.Raise 0
Show
Err.Clear
Err.Raise &H8007000E&
Show
Err.Clear
Err.Raise &H800A000D
Show
Err.Clear
Err.Raise 1000
Show
Err.Clear
x = 1 / 0
Show
Err.Clear
Execute "x = "
Show
Err.Clear
Show
