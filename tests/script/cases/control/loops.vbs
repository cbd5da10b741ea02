' For bounds are evaluated once; Step may be negative or fractional.
n = 3
For i = 1 To n
  n = 10
  s = s & i
Next
WScript.Echo s, i
s = ""
For i = 10 To 1 Step -4 : s = s & i & " " : Next
WScript.Echo s
s = ""
For x = 0 To 1 Step 0.25 : s = s & x & ";" : Next
WScript.Echo s
For i = 1 To 0 : WScript.Echo "never" : Next
WScript.Echo "empty loop", i
c = 0
Do Until c >= 3 : c = c + 1 : Loop
WScript.Echo c
Do : c = c - 1 : Loop While c > 0
WScript.Echo c
Do
  c = c + 1
  If c = 5 Then Exit Do
Loop
WScript.Echo c
While c < 8
  c = c + 1
Wend
WScript.Echo c
For Each v In Array3()
  If v = "b" Then Exit For
  t = t & v
Next
WScript.Echo t
Function Array3()
  Dim a(2)
  a(0) = "a" : a(1) = "b" : a(2) = "c"
  Array3 = a
End Function
