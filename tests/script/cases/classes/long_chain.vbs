' A long chain of objects is released without running out of stack.
Class Node
  Public NextNode
End Class
Set head = Nothing
For i = 1 To 100000
  Set n = New Node
  Set n.NextNode = head
  Set head = n
Next
Set n = Nothing
Set head = Nothing
WScript.Echo "released"
