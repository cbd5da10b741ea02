' Resumption inside loops and Select: a failing Case test runs that Case;
' a failing selector leaves the value Empty for the Case tests; failing For
' bounds run the body once, then Next raises 92 (observed behaviour).
On Error Resume Next
For i = 1 To 3
  If i = 2 Then q = 1 / 0 : WScript.Echo "same line", i
  WScript.Echo "i", i
Next
Select Case 1 / 0
  Case 5: WScript.Echo "first case"
  Case 6: WScript.Echo "second case"
End Select
k = 2
Select Case k
  Case 1: WScript.Echo "one"
  Case 1 / 0: WScript.Echo "failing case"
  Case 2: WScript.Echo "two"
End Select
For j = 1 To 1 / 0
  WScript.Echo "never"
Next
WScript.Echo "after for", j
n = 0
Do While n < 1 / 0
  n = n + 1
  If n > 2 Then Exit Do
Loop
WScript.Echo "do", n
