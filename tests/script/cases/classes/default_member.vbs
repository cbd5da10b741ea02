Class Table
  Private items(3)
  Public Default Property Get Item(i)
    Item = items(i)
  End Property
  Public Property Let Item(i, v)
    items(i) = v
  End Property
End Class
Set t = New Table
t(1) = "one"
t.Item(2) = "two"
WScript.Echo t(1), t.Item(2), "[" & t(0) & "]"
Class Wrapper
  Public Default Function Text
    Text = "wrapped"
  End Function
End Class
Set w = New Wrapper
WScript.Echo w & "!", w
s = w
WScript.Echo s
