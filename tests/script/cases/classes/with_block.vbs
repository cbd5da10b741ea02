Class Point
  Public X, Y
  Public Inner
End Class
Set p = New Point
With p
  .X = 1
  .Y = 2
  Set .Inner = New Point
  With .Inner
    .X = 10
  End With
  WScript.Echo .X + .Y, .Inner.X
End With
