' Arguments are ByRef unless declared ByVal; a call statement with one
' parenthesised argument, or an argument in its own parentheses, passes a value.
Sub Bump(n)
  n = n + 1
End Sub
Sub BumpVal(ByVal n)
  n = n + 1
End Sub
Sub Both(a, b)
  a = a * 10
  b = b * 10
End Sub
Function Plus(n)
  n = n + 100
  Plus = n
End Function
x = 1
Bump x
WScript.Echo x
Bump (x)
WScript.Echo x
Call Bump(x)
WScript.Echo x
BumpVal x
WScript.Echo x
p = 1 : q = 2
Both p, (q)
WScript.Echo p, q
r = Plus(x)
WScript.Echo r, x
r = Plus((x))
WScript.Echo r, x
Bump x + 1
WScript.Echo x
