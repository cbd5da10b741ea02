' Randomize [number] as a statement and in the call forms scripts write:
' Randomize(), Randomize(5), Randomize (5), Call Randomize(1), Call Randomize.
' The documentation's way to repeat a sequence (Rnd with a negative number
' just before Randomize with a number) gives the same values whichever form
' seeds it.
Function Seq(form)
  Dim a, b
  Rnd -1
  Select Case form
    Case 1: Randomize 5
    Case 2: Randomize(5)
    Case 3: Randomize (5)
    Case 4: Call Randomize(5)
    Case 5: Execute "Randomize(5)"
  End Select
  a = Rnd : b = Rnd
  Seq = a & " " & b
End Function
Dim first, form
first = Seq(1)
For form = 2 To 5
  WScript.Echo "form " & form & " repeats the sequence:", Seq(form) = first
Next
' Without a number the timer seeds it; each value stays in [0, 1).
Randomize()
Call Randomize()
Call Randomize
Randomize
Dim i, v, inside
inside = True
For i = 1 To 100
  v = Rnd
  If v < 0 Or v >= 1 Then inside = False
Next
WScript.Echo "values in [0, 1):", inside
' On the single-line forms and after a colon.
If True Then Randomize() Else Randomize(2)
x = 1 : Randomize(x) : Randomize x
WScript.Echo "single-line forms ran"
' A Null seed is not a number (94); two arguments in parentheses are the
' parentheses a Sub call cannot take (1044, at compile time, here in Execute).
On Error Resume Next
Randomize Null
WScript.Echo "Randomize Null:", Err.Number
Err.Clear
Execute "Randomize(1, 2)"
WScript.Echo "Randomize(1, 2):", Err.Number, Err.Description
