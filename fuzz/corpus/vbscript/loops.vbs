Option Explicit
Dim a, i, s
ReDim a(3)
For i = 0 To UBound(a) Step 1
  a(i) = i * 2.5 & "x"
Next
s = Join(a, ",")
If InStr(s, "5x") > 0 Then s = UCase(s) Else s = LCase(s) End If
