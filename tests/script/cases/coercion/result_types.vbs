' Result types of the operators for Empty, Null, Boolean and mixed operands.
Function T(v) : T = TypeName(v) : End Function
WScript.Echo T(Empty And 1), T(Empty Or 1), T(Empty Xor 1), T(Empty And Empty), T(Empty Or CLng(1))
WScript.Echo T(True And True), T(True And 1), T(CByte(3) And CByte(1)), T(CByte(3) And 1), T(1.5 And 1)
WScript.Echo T(Null And False), T(Null And True), T(Null Or True), T(Null Or 0), T(Null Xor True)
WScript.Echo T(Empty + Empty), T(Empty - 1), T(Empty * 1.5), T(Empty / 1), T(Empty \ 1), T(Empty Mod 2), T(Empty ^ 2)
WScript.Echo T(True + True), T(-True), T(-Empty), T(Not Empty), T(Empty & Empty), T(Null & Null), T(Null & 1)
WScript.Echo T(CByte(200) + CByte(100)), T(CByte(1) + CByte(1)), T(32767 + 1), T(CSng(1) + CLng(1)), T("1" + 1), T("1" + "1")
WScript.Echo Empty And 1, Empty Or 5, Empty Xor 3, True And 1, Null And False, Null Or True
