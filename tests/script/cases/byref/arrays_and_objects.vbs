' An array passed ByRef can be changed and resized by the callee; ByVal gets a copy.
Sub Grow(a)
  ReDim Preserve a(UBoundOf(a) + 1)
  a(UBoundOf(a)) = "new"
End Sub
Sub Change(ByVal a)
  a(0) = "changed"
End Sub
Function UBoundOf(a)
  Dim n, e
  n = -1
  For Each e In a
    n = n + 1
  Next
  UBoundOf = n
End Function
Dim items()
ReDim items(1)
items(0) = "a" : items(1) = "b"
Grow items
WScript.Echo UBoundOf(items), items(2)
Change items
WScript.Echo items(0)
Class Box
  Public Value
End Class
Sub Fill(ByVal b)
  b.Value = "filled"
  Set b = Nothing
End Sub
Set bx = New Box
Fill bx
WScript.Echo bx.Value
