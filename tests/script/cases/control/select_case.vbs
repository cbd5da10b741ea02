' A literal text Case compares the value as text; a number Case would turn
' the text "x" into a number and fail, so the text Case comes first.
Function Sort(v)
  Select Case v
    Case "x"
      Sort = "letter"
    Case 1, 2, 3
      Sort = "small"
    Case 4 To 9
      Sort = "middle"
    Case Is >= 10
      Sort = "large"
    Case Else
      Sort = "other"
  End Select
End Function
WScript.Echo Sort(2), Sort(5), Sort(50), Sort("x"), Sort(-1)
