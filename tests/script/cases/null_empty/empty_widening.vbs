' Empty is 0 against numbers and "" against text.
Dim e
WScript.Echo e = 0, e = "", e + 5, e & "x", e * 3, e - 1
WScript.Echo e < 1, e > -1, "" = e
