Function F(ByRef n)
  If n <= 0 Then F = 0 : Exit Function
  n = n - 1
  F = 1 + F(n)
End Function
Dim k : k = 50
Do While k > 0 : Call F(k) : Loop
While True : Wend
