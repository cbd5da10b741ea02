' Comparisons of mixed types never raise a type mismatch. A literal number
' reads the other side's text as a number; text it cannot read sorts after
' the number. A literal Boolean reads "True", "False" or numeric text.
' Observed behaviour (the documentation only says numbers sort before text):
' the unreadable-text cases and the Boolean-against-text cases.
Dim s, n, b, e
s = "abc" : n = 1 : b = True
WScript.Echo "abc" = 1, s = 1, s > 1, s < 1, 1 < s
WScript.Echo "" = True, "" = False, "True" = True, "false" = False, "-1" = True, "0" = True
WScript.Echo s = b, b = "True", "True" = b, b < s
WScript.Echo "2" > 10, s = n, n < s, "1" = 1.0
WScript.Echo e = "", e = 0, e < "a", e = False
' A Single against a Double compares at the Single's precision (observed).
WScript.Echo CSng(0.1) = 0.1, CSng(0.5) = 0.5, CSng(0.1) = CDbl(0.1), CSng(1.5) < 1.6
WScript.Echo Null = 1, "a" = Null
