' The byte functions see text as the platform's 16-bit characters, two bytes
' each, low byte first. A byte string of odd length cannot be held in this
' engine's text: ChrB gives the character of that code (LenB 2, not 1).
WScript.Echo LenB("abc"), LenB(""), AscB("A"), AscB(ChrW(&H263A)), LenB(ChrW(&H263A))
WScript.Echo MidB("abcd", 3, 2), MidB("abcd", 5), LeftB("abcd", 4), RightB("abcd", 2), InStrB("abc", "c"), InStrB("abc", "x")
WScript.Echo InStrB(3, "abab", "a"), InStrB(1, "ABC", "b", 1), ChrB(65), Asc(ChrB(66)), IsNull(LenB(Null))
' The engine's name and version.
WScript.Echo ScriptEngine, ScriptEngineMajorVersion, ScriptEngineMinorVersion, ScriptEngineBuildVersion
WScript.Echo TypeName(ScriptEngineMajorVersion)
