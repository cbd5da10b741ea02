' Positions count from 1; Mid, InStr and InStrRev with compare modes;
' Replace with a start returns the text from that position on.
s = "Hello World"
WScript.Echo Mid(s, 7), Mid(s, 1, 5), Mid(s, 20) & "|", Left(s, 3), Right(s, 3), Len(s)
WScript.Echo InStr(s, "o"), InStr(6, s, "o"), InStr(s, "x"), InStr(1, s, "WORLD", vbTextCompare), InStr(s, "")
WScript.Echo InStrRev(s, "o"), InStrRev(s, "o", 7), InStrRev(s, "L", -1, vbTextCompare)
WScript.Echo Replace("a-b-c-d", "-", "+", 1, 2), Replace("aXbxc", "x", "_", 1, -1, vbTextCompare), Replace("abcabc", "b", "", 3)
parts = Split("a,b,,c", ",")
WScript.Echo UBound(parts), Join(parts, "|"), "[" & Trim("  t  ") & "]", UCase("mIx"), LCase("MiX")
WScript.Echo StrComp("a", "B"), StrComp("a", "A", vbTextCompare), String(3, "z"), "[" & Space(2) & "]", StrReverse("abc")
WScript.Echo Asc("A"), Chr(66), AscW("a"), ChrW(67)
