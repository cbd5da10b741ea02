Class Thing
End Class
Dim t, a(1)
Set t = New Thing
WScript.Echo TypeName(t), TypeName(Nothing), TypeName(1), TypeName(70000), TypeName(1.5), TypeName("s")
WScript.Echo TypeName(Empty), TypeName(Null), TypeName(True), TypeName(a), TypeName(#1/1/2000#)
WScript.Echo VarType(t), VarType(1), VarType("s"), VarType(a), IsObject(t), IsObject(1), IsArray(a)
WScript.Echo IsEmpty(x), IsNull(Null), IsNumeric("12.5"), IsNumeric("abc"), TypeName(CByte(5)), TypeName(CCur(1.5))
WScript.Echo CInt(2.5), CInt(3.5), CLng(-2.5), CByte(255) + CByte(1), CCur(1.23456) * 2
