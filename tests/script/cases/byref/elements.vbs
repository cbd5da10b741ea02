' A ByRef argument that is an array element, or an element of an array
' inside an array, is passed by reference: the procedure changes it.
Sub Inc(ByRef v) : v = v + 1 : End Sub
Sub IncVal(ByVal v) : v = v + 1 : End Sub
Dim a(2), grid(1, 1)
a(0) = 1 : grid(1, 0) = 5
Inc a(0)
Inc grid(1, 0)
IncVal a(1)
WScript.Echo a(0), grid(1, 0), IsEmpty(a(1))
Dim outer(1)
outer(0) = Array(1, 2)
Inc outer(0)(1)
WScript.Echo outer(0)(1)
Sub Local()
  Dim b(1), i
  b(1) = 10 : i = 1
  Inc b(i)
  Call Inc(b(i))
  WScript.Echo b(1)
End Sub
Local
Class Box
  Public Items
  Public Sub Bump(ByRef x) : x = x * 2 : End Sub
End Class
Set bx = New Box
bx.Items = Array(3, 4)
c = Array(6, 7)
bx.Bump c(1)
WScript.Echo c(1)
' Indices with side effects are evaluated once; such an element goes by value.
Dim calls
Function Idx() : calls = calls + 1 : Idx = 0 : End Function
Set d = CreateObject("Scripting.Dictionary")
d.Add 0, "zero"
Sub Show(ByRef v) : v = v & "!" : End Sub
Show a(Idx())
Show d(Idx())
WScript.Echo calls, a(0), d(0)
