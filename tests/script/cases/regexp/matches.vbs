Set re = New RegExp
re.Pattern = "(\w+)@(\w+)\.com"
re.Global = True
s = "ann@example.com, bob@test.com"
WScript.Echo re.Test(s)
Set ms = re.Execute(s)
WScript.Echo ms.Count
For Each m In ms
  WScript.Echo m.Value, m.FirstIndex, m.SubMatches(0), m.SubMatches(1)
Next
WScript.Echo re.Replace(s, "$2:$1")
re.IgnoreCase = True
re.Global = False
re.Pattern = "B(O)B"
WScript.Echo re.Replace(s, "[$1]")
