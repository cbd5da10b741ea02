' Under On Error Resume Next a failing loop set-up or Select Case value goes
' on with the next statement, as the language does (observed behaviour): a
' For or For Each whose set-up fails runs its body once, as the statement
' after it, and its Next then raises 92 (For loop not initialized); a Select
' Case whose value fails compares the cases with Empty.
On Error Resume Next
Function Fails() : Fails = 1 / 0 : End Function
c = 0
For i = Fails() To 3
  c = c + 1
Next
WScript.Echo "For start:", c, Err.Number
Err.Clear
c = 0
For i = 1 To Fails()
  c = c + 1
Next
WScript.Echo "For bound:", c, Err.Number
Err.Clear
c = 0
For i = 1 To 3 Step Fails()
  c = c + 1
  Exit For
Next
WScript.Echo "For step, Exit For:", c, Err.Number
Err.Clear
c = 0
For Each e In Empty
  c = c + 1
Next
WScript.Echo "For Each over Empty:", c, Err.Number
Err.Clear
Select Case Fails()
  Case 1 : WScript.Echo "case 1"
  Case Empty : WScript.Echo "case Empty"
  Case Else : WScript.Echo "case else"
End Select
WScript.Echo "Select:", Err.Number
Err.Clear
Select Case Fails()
  Case 1 : WScript.Echo "case 1"
  Case Else : WScript.Echo "case else"
End Select
Err.Clear
' Objects that are not: 424 for Nothing's members, With 42 and Execute of no text.
x = Nothing.Prop
WScript.Echo "Nothing.Prop:", Err.Number
Err.Clear
Set o = Nothing
o.Prop = 1
WScript.Echo "o.Prop = 1 on Nothing:", Err.Number
Err.Clear
With 42
  .x = 1
End With
WScript.Echo "With 42:", Err.Number
Err.Clear
Execute 42
WScript.Echo "Execute 42:", Err.Number
Err.Clear
ExecuteGlobal 42
WScript.Echo "ExecuteGlobal 42:", Err.Number
Err.Clear
