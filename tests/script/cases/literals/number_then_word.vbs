' A number literal ends at the first character that cannot continue it, so a
' keyword may follow it with no blank between: For i=1To 2, If x=1Then,
' 2Step, 1Else, 3Mod 2, 1And 3. An e starts an exponent only with its digits
' after it (1e2); otherwise it begins the next word (1Else, 1Eqv).
' The documentation does not describe these forms; the lexing is the rule
' stated above, as published scripts written without blanks run.
Dim i, x, y, t
t = ""
For i=1To 3
  t = t & i
Next
WScript.Echo "For i=1To 3:", t
t = ""
For i=10To 1Step-3 : t = t & i & " " : Next
WScript.Echo "10To 1Step-3:", t
x=1:If x=1Then y=2
WScript.Echo "x=1:If x=1Then y=2:", y
If x=2Then y=3Else y=4
WScript.Echo "2Then ... 3Else:", y
If x=1Then y=5Else:y=6
WScript.Echo "1Then y=5Else:", y
Select Case x
  Case 1:y="one"
End Select
WScript.Echo "Case 1:", y
WScript.Echo "3Mod 2:", 3Mod 2, "7And 3:", 7And 3, "1Or 2:", 1Or 2, "1Xor 3:", 1Xor 3
WScript.Echo "1Eqv 1:", 1Eqv 1, "0Imp 0:", 0Imp 0, "5\2:", 5\2
WScript.Echo "1e2:", 1e2, "1.5e+1Mod 4:", 1.5e+1Mod 4
If 1.5e+1=15Then WScript.Echo "1.5e+1=15Then:", TypeName(1.5e+1)
Do While x<3:x=x+1:Loop
WScript.Echo "Do While x<3:", x
y = 0
Do : y = y + 1 : Loop Until y=4
WScript.Echo "Loop Until y=4:", y
t = ""
For Each i In Array(1, 2) : t = t & i : Next
WScript.Echo "For Each:", t
WScript.Echo "&HFFOr 0:", &HFFOr 0, "&O17Or 0:", &O17Or 0, "&HF&Mod 4:", &HF&Mod 4
' A word right after a number is still an error where the statement cannot
' take one (1025).
On Error Resume Next
Execute "x = 1abc"
WScript.Echo "1abc:", Err.Number, Err.Description
