Dim r, m
Set r = New RegExp
r.Pattern = "(\w+)@(\w+)\.com" : r.Global = True : r.IgnoreCase = True
For Each m In r.Execute("a@b.com C@D.COM")
  s = s & m.SubMatches(0) & _
      Mid(m.Value, 2, 3)
Next
With r : .Pattern = "[" : End With
