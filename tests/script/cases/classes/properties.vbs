Class Counter
  Private mCount
  Public Name
  Private Sub Class_Initialize
    mCount = 0
    Name = "counter"
  End Sub
  Public Property Get Count
    Count = mCount
  End Property
  Public Property Let Count(v)
    If v < 0 Then Err.Raise 5
    mCount = v
  End Property
  Public Sub Add(n)
    mCount = mCount + n
  End Sub
  Public Function Twice()
    Twice = mCount * 2
  End Function
  Private Sub Hidden
  End Sub
End Class
Set c = New Counter
c.Add 3
c.Count = c.Count + 1
WScript.Echo c.Name, c.Count, c.Twice()
On Error Resume Next
c.Count = -1
WScript.Echo Err.Number, c.Count
Err.Clear
c.Hidden
WScript.Echo Err.Number
Err.Clear
c.Missing = 1
WScript.Echo Err.Number
