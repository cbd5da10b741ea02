' \ and Mod round their operands half to even first.
WScript.Echo 2.5 \ 1, 3.5 \ 1, -2.5 \ 1, 7.5 \ 2, 6.5 \ 2
WScript.Echo 8.5 Mod 3, 9.5 Mod 3, -7 Mod 3, 7 Mod -3, 10.4 Mod 4
