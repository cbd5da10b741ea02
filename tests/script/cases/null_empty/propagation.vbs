' Null propagates through arithmetic, comparison and Not; & treats it as ""
' unless both sides are Null; And/Or/Imp give a value where the other side
' decides the result.
Function Kind(v)
  ' v = v is Null only for Null, and If takes Null as not true.
  If v = v Then
    Kind = v
  ElseIf Not (v = v) Then
    Kind = "?"
  Else
    Kind = "Null"
  End If
End Function
n = Null
WScript.Echo Kind(n + 1), Kind(n = n), Kind(n & n), "a" & n & "b", Kind(-n), Kind(n * 0)
WScript.Echo Kind(n And False), Kind(n And True), Kind(n Or True), Kind(n Or False)
WScript.Echo Kind(Not n), Kind(False Imp n), Kind(True Imp n), Kind(n Imp True), Kind(n Xor True)
If n Then WScript.Echo "Null is true" Else WScript.Echo "Null is not true"
