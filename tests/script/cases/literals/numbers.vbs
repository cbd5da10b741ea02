' The number forms of the lexical grammar: a point with digits on either
' side or only one, an exponent with or without a sign, leading zeros.
WScript.Echo .5, -.5, 1+.5, 2*.25, (.75)
WScript.Echo 5., TypeName(5.), TypeName(.5)
WScript.Echo 1.e2, 1E+2, 1e-2, .5E1, 2.5e0, 1.5E+3
WScript.Echo 007, TypeName(007), 0.
WScript.Echo TypeName(32767), TypeName(32768), TypeName(2147483647), TypeName(2147483648)
For i = 0 To 1 Step .5
  WScript.Echo i
Next
a = Array(10, 20)
WScript.Echo a(0)+.5, a(1) -.5
x = 3
If x>.5 Then WScript.Echo "greater"
Select Case .5
  Case .5: WScript.Echo "case"
End Select
