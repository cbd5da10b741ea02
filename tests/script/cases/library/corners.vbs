' Corners of the conversion, text, array, number and date functions.
' Observed behaviour rather than documentation: CBool of "#TRUE#", CDate of
' numeric text, CByte(True), Round(True) staying Boolean, Join's error
' numbers, Rnd(0) before any Rnd, DateSerial's two-digit-year window (the
' documentation says 1900 to 1999), and 94 for Null in Escape, DateAdd,
' DateValue and TimeValue against 13 for the Format functions.
On Error Resume Next
Sub Show(label)
  WScript.Echo label & ": " & Err.Number
  Err.Clear
End Sub
WScript.Echo CBool("#TRUE#"), CBool("#false#"), CBool("True"), CBool("0")
WScript.Echo CDate("1"), TypeName(CDate("36526")), CDate("36526")
WScript.Echo CByte(True), CByte(False), TypeName(CByte(True))
WScript.Echo TypeName(Round(True)), Round(True), Round(False), TypeName(Round(2.5)), Round(2.5)
WScript.Echo Join(Array(1, "a", True), "-"), Join(Array()), Join(Array("x", "y"))
x = Join(Null) : Show "Join(Null)"
x = Join(Array(1, Null)) : Show "Join with a Null element"
Dim grid(1, 1)
x = Join(grid) : Show "Join of a 2-D array"
x = Join(Array(1), Null) : Show "Join with a Null delimiter"
x = Join("abc") : Show "Join of text"
WScript.Echo Rnd(0), Rnd(0)
WScript.Echo DateSerial(0, 2, 1), DateSerial(29, 1, 1), DateSerial(30, 1, 1), DateSerial(99, 12, 31), DateSerial(100, 1, 1)
x = Escape(Null) : Show "Escape(Null)"
x = Unescape(Null) : Show "Unescape(Null)"
x = DateAdd("d", 1, Null) : Show "DateAdd date Null"
x = DateAdd(Null, 1, Now) : Show "DateAdd interval Null"
x = DateValue(Null) : Show "DateValue(Null)"
x = TimeValue(Null) : Show "TimeValue(Null)"
x = MonthName(Null) : Show "MonthName(Null)"
x = InStrRev("abc", "b", Null) : Show "InStrRev start Null"
x = Mid("abc", Null) : Show "Mid start Null"
x = FormatNumber(Null) : Show "FormatNumber(Null)"
x = FormatCurrency(Null) : Show "FormatCurrency(Null)"
x = FormatPercent(Null) : Show "FormatPercent(Null)"
x = FormatDateTime(Null) : Show "FormatDateTime(Null)"
' The documentation's Null results stay.
WScript.Echo Mid(Null, 1), InStrRev(Null, "a"), Len(Null), DatePart("d", Null)
' Thousands separators in numeric text.
WScript.Echo CDbl("1,234.5"), "1,000" + 1, IsNumeric("1,000,000"), CLng("12,345")
WScript.Echo IsNumeric(",1"), IsNumeric("1,"), IsNumeric("1.2,3"), IsNumeric("2,5"), IsNumeric("1,2345")
