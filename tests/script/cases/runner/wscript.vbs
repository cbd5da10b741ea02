WScript.Echo WScript.Arguments.Count, WScript.Arguments(0), WScript.ScriptName
For Each a In WScript.Arguments
  WScript.StdOut.Write a & "|"
Next
WScript.StdOut.WriteLine
WScript.Echo True, False, 1.5, "text", Empty
WScript.Quit 3
WScript.Echo "never"
