' Arguments to a property or field that takes none index its value: an
' array's element or an object's default member; a plain value has no such
' member (438, as the language behaves).
On Error Resume Next
Class K
  Public V, A
  Private Sub Class_Initialize : V = 5 : A = Array(10, 20) : End Sub
  Public Property Get P : P = 7 : End Property
  Public Property Get List : List = Array("x", "y") : End Property
End Class
Set k = New K
WScript.Echo k.List(1), k.A(0)
x = k.P(0)
WScript.Echo "k.P(0):", Err.Number
Err.Clear
x = k.V(0)
WScript.Echo "k.V(0):", Err.Number
Err.Clear
x = k.List(5)
WScript.Echo "k.List(5):", Err.Number
