' Procedures may be used before their definition; Exit leaves them early.
WScript.Echo Later(4)
Function Later(n)
  If n > 2 Then
    Later = "big"
    Exit Function
  End If
  Later = "small"
End Function
Sub Early
  WScript.Echo "early"
  Exit Sub
  WScript.Echo "never"
End Sub
Early
Function Fib(n)
  If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)
End Function
WScript.Echo Fib(15)
