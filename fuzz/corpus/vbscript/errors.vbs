On Error Resume Next
Dim d
Set d = CreateObject("Scripting.Dictionary")
d.Add "k", #1/2/2003 4:05:06 PM#
d.Add "k", &HFF
If Err.Number <> 0 Then Err.Clear
Select Case d.Count
  Case 1, 2: x = d.Keys()(0)
  Case Else: x = Null
End Select
On Error GoTo 0
Err.Raise 5
