' Public and Private Const at script level; the keyword applies to every
' constant of the statement.
Private Const A = 1
Public Const B = "two", C = &HFF&
Const D = -1.5
WScript.Echo A, B, C, D
Sub Show
  WScript.Echo A + 1, B & "!"
End Sub
Show
