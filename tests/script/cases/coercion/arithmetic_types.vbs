' Integer results that overflow become Long, Long ones Double; text that
' holds a number takes part as a Double; Boolean counts as -1 and 0.
a = 32767
b = a + 1
c = 2147483647
d = c + 1
WScript.Echo b, d, 200 * 200, 2147483647 * 2
WScript.Echo "3" + 4, "3" & 4, True + True, 10 / 4, 7 \ 2, 7 Mod 3
WScript.Echo -32768 - 1, 1.5 + 1, 2 ^ 3, -2 ^ 2, 2 ^ -1  ' -2 ^ 2 is 4: the sign binds tighter (observed behaviour)
WScript.Echo "ab" + "cd", 1 + Empty, Empty + Empty
