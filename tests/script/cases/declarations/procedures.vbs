' Where procedures may be declared at script level. Observed behaviour,
' not in the documentation: a procedure defined twice is no error, the later
' definition is the one every call reaches (the code runs after all of the
' text is declared); a Sub or Function inside a block is declared all the
' same, whether or not the block runs.
Sub Greet
  WScript.Echo "first"
End Sub
Greet
Sub Greet
  WScript.Echo "second"
End Sub
Function F(x)
  F = x + 1
End Function
Function F(x)
  F = x * 10
End Function
Greet
WScript.Echo F(2)

If False Then
  Sub Hidden
    WScript.Echo "hidden runs"
  End Sub
End If
Hidden
For i = 1 To 1
  Function Twice(n)
    Twice = 2 * n
  End Function
Next
WScript.Echo Twice(21)
Do
  Private Sub Inner : WScript.Echo "inner" : End Sub
  Exit Do
Loop
Inner
