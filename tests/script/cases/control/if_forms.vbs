x = 5
If x > 3 Then WScript.Echo "one line"
If x > 9 Then WScript.Echo "no" Else WScript.Echo "else one line"
If x > 9 Then
  WScript.Echo "no"
ElseIf x > 4 Then
  WScript.Echo "elseif"
Else
  WScript.Echo "no"
End If
If x = 5 Then a = 1 : b = 2 Else a = 3 : b = 4
WScript.Echo a, b
Rem a comment
y = 1 + _
    2
WScript.Echo y ' a trailing comment
