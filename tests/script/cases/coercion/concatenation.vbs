WScript.Echo 1 & 2, "x" & 1.5, "v" & True, "e" & Empty & "e"
WScript.Echo 1 + 2 & 3, "a" & 1 + 2
