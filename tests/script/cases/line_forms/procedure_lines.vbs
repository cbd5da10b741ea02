' Procedures whose header or end line holds statements too (observed
' behaviour: the header's line may go on with a statement, and End Sub or
' End Function may follow a statement on its line).
Sub S() WScript.Echo "statement on the header line"
End Sub
Function F(x) F = x * 2
End Function
Sub T()
  WScript.Echo "before End Sub" End Sub
Function G(x)
  G = x + 1 : End Function
Sub U(a) : WScript.Echo "U", a : End Sub
S
WScript.Echo F(4), G(4)
T
U 7
