' RegExp.Replace turns a replacement that is no text into a string as the
' platform does for a string argument: numbers as CStr writes them, a
' Boolean as -1 or 0 (observed), Empty as "", Null not at all (13).
On Error Resume Next
Set re = New RegExp
re.Pattern = "a"
re.Global = True
WScript.Echo re.Replace("banana", 1), re.Replace("banana", 1.5), re.Replace("banana", True), re.Replace("banana", False)
WScript.Echo re.Replace("banana", Empty), re.Replace(12321, 7), re.Replace("banana", "[$&]")
x = re.Replace("banana", Null)
WScript.Echo Err.Number
