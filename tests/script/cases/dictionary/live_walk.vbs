' For Each over a Dictionary walks its keys as they are at each step: a key
' added during the walk comes in turn, one removed before its turn does not.
' Keys() is a copy made when it is called.
Set d = CreateObject("Scripting.Dictionary")
d.Add "a", 1 : d.Add "b", 2 : d.Add "c", 3
For Each k In d
  If k = "a" Then d.Add "d", 4 : d.Remove "b"
  WScript.Echo "walk", k, d(k)
Next
For Each k In d.Keys
  If k = "a" Then d.Add "e", 5
  WScript.Echo "keys", k
Next
WScript.Echo d.Count
