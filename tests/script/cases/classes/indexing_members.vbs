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
Set obj = New K
WScript.Echo obj.List(1), obj.A(0)
x = obj.P(0)
WScript.Echo "k.P(0):", Err.Number
Err.Clear
x = obj.V(0)
WScript.Echo "k.V(0):", Err.Number
Err.Clear
x = obj.List(5)
WScript.Echo "k.List(5):", Err.Number
