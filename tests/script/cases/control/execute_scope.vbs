' Variables that Execute declares inside a procedure are the procedure's:
' they are gone when it returns, and the same name at script level is left
' alone. (The procedure's own code sees such a variable only where it names
' no script-level one: its names are bound when it is compiled.) Conversion
' functions cannot be called as statements (458).
Dim shared
shared = "script"
Sub P()
  Execute "Dim zz : zz = 5"
  WScript.Echo "inside:", zz
  Execute "Dim shared : shared = ""local"" : WScript.Echo ""inside:"", shared"
End Sub
P
WScript.Echo "outside:", IsEmpty(zz), shared
On Error Resume Next
Call CInt(1)
WScript.Echo "Call CInt(1):", Err.Number
Err.Clear
CStr 1
WScript.Echo "CStr 1:", Err.Number
Err.Clear
Call Len("x")
WScript.Echo "Call Len:", Err.Number
