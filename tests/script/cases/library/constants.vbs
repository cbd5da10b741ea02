' The vb... constants: those that fit an Integer are Integers (VarType 2),
' larger ones Longs (3).
WScript.Echo vbBinaryCompare, vbTextCompare, vbDatabaseCompare
WScript.Echo VarType(vbTextCompare), VarType(vbDatabaseCompare), VarType(vbLong), VarType(vbArray)
WScript.Echo VarType(vbSunday), VarType(vbUseDefault), VarType(vbOKCancel), VarType(vbYes)
WScript.Echo VarType(vbObjectError), VarType(vbWhite), VarType(vbMsgBoxSetForeground), VarType(vbCrLf)
WScript.Echo TypeName(vbTrue), vbTrue, vbUseDefault, vbObjectError
