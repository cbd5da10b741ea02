Set d = CreateObject("Scripting.Dictionary")
d.Add "b", 2
d.Add "a", 1
d("c") = 3
WScript.Echo d.Count, d("a"), d.Item("c"), d.Exists("b"), d.Exists("z")
For Each k In d
  s = s & k & "=" & d(k) & ";"
Next
WScript.Echo s
keys = d.Keys
WScript.Echo Join(keys, ","), UBound(d.Items)
d.Remove "b"
WScript.Echo d.Count
On Error Resume Next
d.Add "a", 9
WScript.Echo Err.Number
