' Words that are keywords only in one place are names elsewhere: Property
' (in a class, before Get, Let or Set), Step (in For), Erase (at the start
' of a statement, before what it erases), Preserve (after ReDim).
Dim property, step, erase, preserve
property = "p" : step = 2 : erase = "e" : preserve = "r"
WScript.Echo property, step, erase, preserve
For i = 1 To 5 Step step
  WScript.Echo i
Next
Dim list(2)
list(1) = "x"
Erase list
WScript.Echo "[" & list(1) & "]", UBound(list)

Class Item
  Public Property
  Private m_step
  Public Property Get Step()
    Step = m_step
  End Property
  Public Property Let Step(v)
    m_step = v
  End Property
  Public Sub Erase()
    Property = Empty
  End Sub
End Class
Set it = New Item
it.Property = "prop"
it.Step = 3
WScript.Echo it.Property, it.Step
it.Erase
WScript.Echo IsEmpty(it.Property)
' Default, Error and Explicit are words of some statements, never reserved.
Dim default, error, explicit
default = "d" : error = "x" : explicit = 0
WScript.Echo default, error, explicit
