' A name written alone as a statement is a call of what it names. Calling a
' name nothing defines is a type mismatch, with or without arguments (the
' usual error of a page whose include file is missing); a variable that
' holds a value is only read. (Observed behaviour; the documentation does
' not describe a statement of a bare name.)
On Error Resume Next
Missing
WScript.Echo "bare", Err.Number, Err.Description
Err.Clear
Missing 1, 2
WScript.Echo "with arguments", Err.Number
Err.Clear
Dim held : held = 5
held
WScript.Echo "variable", Err.Number
Sub Defined : WScript.Echo "defined runs" : End Sub
Defined
WScript.Echo "defined", Err.Number
Sub InProcedure
  On Error Resume Next
  nothing_here
  WScript.Echo "in a procedure", Err.Number
  Err.Clear
  given = 1
  given
  WScript.Echo "implicit local", Err.Number
End Sub
InProcedure
ExecuteGlobal "Sub Later : WScript.Echo ""later runs"" : End Sub"
Later
WScript.Echo "defined later", Err.Number
