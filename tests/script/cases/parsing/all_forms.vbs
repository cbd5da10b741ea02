' One whole script mixing every parsing form of the other cases of
' literals/, declarations/, line_forms/ and expressions/: it must compile as
' a whole and run through.
Option Explicit
Private Const FLAGS = &HFFFF&, LOW = &HFF, OCT = &O17
Public Const HALF = .5
Dim property, step, erase, total, i, obj, r

Sub Report(label, value) WScript.Echo label & ":", value
End Sub

Function Twice(n)
  Twice = n * 2 End Function
Function Twice(n)
  Twice = n * 3 : End Function

If True Then
  Class Counter
    Public Property
    Private m_step
    Public Property Get Step() : Step = m_step : End Property
    Public Property Let Step(v) : m_step = v : End Property
    Public Function Self() : Set Self = Me : End Function
    Public Function Ret() : Ret = Property + m_step : End Function
  End Class
  Sub Nested() Report "nested", "declared in an If"
  End Sub
End If

property = FLAGS : step = 5 : erase = &17
Report "literals", property & " " & LOW & " " & OCT & " " & erase & " " & HALF
total = 0
For i = 0 To 1 Step .5
  total = total + i
Next
Report "step", total
Report "twice", Twice(2)
Report "power", -3^2 & " " & 2^-1
Report "not", (True <> Not False) & " " & (1 = Not -2)
Nested

Set obj = New Counter
obj.Property = 1 : obj.Step = step
r = obj _
  .Self() _
  .Ret()
Report "continued", r

If r = 6 Then :
Report "after", "the empty single-line If"
If r = 6 Then
  Report "if", "block" Else
  Report "if", "not shown"
End If
If r <> 6 Then Report "if", "not shown" Else Report "else", "single line" End If

On Error Resume Next
r = .Missing
Report "unqualified", Err.Number
On Error GoTo 0
