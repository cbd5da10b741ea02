' One script that uses every parsing form the engine takes, side by side as
' include files mix them: it must compile as a whole and run to its end.
Option Explicit
Private Const MASK = &HFF00&, WORD = &HFFFF, OCTAL = &O777, BARE_OCTAL = &12
Public Const RATE = .25, LIMIT = 3
Dim property, step, erase, i, total, obj, r, text, lastNumber

Sub Say(label, value) WScript.Echo label & ":", value
End Sub

' The later definition of a procedure is the one that runs.
Function Scale(n) : Scale = n * 10 : End Function
Function Scale(n)
  Scale = n * 100 End Function

If LIMIT > 0 Then
  Sub Declared() Say "sub in an If", "defined"
  End Sub
  Class Box
    Private m_step
    Public Property
    Public Property Get Step() : Step = m_step : End Property
    Public Property Let Step(v) : m_step = v : End Property
    Public Function Me2() : Set Me2 = Me : End Function
    Public Function Total() : Total = Property * m_step : End Function
  End Class
End If

property = MASK : step = WORD : erase = OCTAL
Say "hex and octal", property & " " & step & " " & erase & " " & BARE_OCTAL & " " & TypeName(MASK)
Say "leading point", RATE * 4 & " " & .5 + .5

total = 0
For i=1To LIMIT : total = total + i : Next
Say "For i=1To", total
total = 0
For i = 0 To 1 Step .25 : total = total + i : Next
Say "Step .25", total
Say "twice defined", Scale(2)
Say "comparison with Not", (1 <> Not 0) & " " & (True = Not False)
Declared

Set obj = New Box
obj.Property = 6 : obj.Step = 7
r = obj _
  .Me2() _
  .Total()
Say "continued member call", r

If r = 42 Then :
Say "single-line If", "with an empty Then"
If r=42Then Say "unspaced", "Then" Else Say "unspaced", "Else"
If r <> 42 Then
  Say "not shown", "" Else
  Say "Else on a statement line", "taken" End If
If r = 0 Then Say "x", "" Else Say "single-line Else", "then End If" End If

r = 0
Do:r=r+1:Loop While r<LIMIT
Select Case r:Case LIMIT:text="matched":Case Else:text="missed":End Select
Say "one-line Do and Select", r & " " & text & " " & (r-1Mod 2) & " " & 10Mod 4

Randomize()
Randomize(LIMIT)
Call Randomize(1)
Randomize
lastNumber = Rnd
Say "Randomize forms", (lastNumber >= 0 And lastNumber < 1)

On Error Resume Next
text = .Missing
Say ".member outside With", Err.Number
Err.Clear
Execute "text = (1 +"
Say "syntax error in Execute", Err.Number & " " & Err.Description
Err.Clear
text = Mid("abc", Null)
Say "Null start", Err.Number
On Error GoTo 0
Say "end", "reached"
