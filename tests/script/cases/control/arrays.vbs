Dim grid(2, 3)
grid(2, 3) = "corner"
grid(0, 0) = "origin"
WScript.Echo grid(2, 3), grid(0, 0)
Dim d()
ReDim d(2)
d(0) = "keep"
ReDim Preserve d(5)
d(5) = "end"
WScript.Echo d(0), d(5)
ReDim d(1)
WScript.Echo "[" & d(0) & "]"
Dim fixed(1)
fixed(0) = 1
Erase fixed
WScript.Echo "[" & fixed(0) & "]"
On Error Resume Next
WScript.Echo d(9)
WScript.Echo Err.Number
Err.Clear
ReDim fixed(3)
WScript.Echo Err.Number
