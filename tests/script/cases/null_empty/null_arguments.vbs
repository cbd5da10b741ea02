' Null given to a library function, one line per call: the value's type, or
' the error number. The reference pages say a Null string argument gives
' Null (Mid, Left, Right, Len, InStr, InStrRev, StrComp, String, LCase,
' UCase, the Trim functions), as do a Null number for Int, Fix, Abs, Hex,
' Oct and String's count, and a Null date for Day, Month, Year, Weekday,
' Hour, Minute and Second; a Null start of InStr or InStrRev is an error,
' as is a Null expression for Replace and a Null for CStr. A Null where a
' number is needed (Mid's start and length, a compare, Left's length, Space,
' Chr, MonthName, WeekdayName, Round's places, a Format function's digits or
' named format) is 94, "Invalid use of Null".
' Observed behaviour rather than documentation (as in library/corners): a
' Null start is 94 even with a Null string beside it; Replace's find and
' replacement, Escape, Unescape, DateAdd (interval, number and date),
' DateValue and TimeValue raise 94 for Null (the TimeValue page says it
' returns Null); FormatNumber, FormatCurrency, FormatPercent and
' FormatDateTime of Null raise 13.
Sub Try(expr)
  Dim r
  On Error Resume Next
  r = Eval(expr)
  If Err.Number <> 0 Then
    WScript.Echo expr & " -> " & Err.Number & " " & Err.Description
  Else
    WScript.Echo expr & " -> " & TypeName(r)
  End If
End Sub
Dim calls, c
calls = Array( _
  "Mid(Null, 1, 2)", "Mid(Null, 1)", "Mid(""abc"", Null)", "Mid(""abc"", 1, Null)", "Mid(Null, Null)", _
  "InStrRev(Null, ""a"")", "InStrRev(""abc"", Null)", "InStrRev(""abc"", ""a"", Null)", _
  "InStrRev(""abc"", ""a"", -1, Null)", "InStrRev(Null, ""a"", Null)", _
  "InStr(Null, ""a"")", "InStr(""abc"", Null)", "InStr(1, Null, ""a"")", "InStr(Null, ""abc"", ""a"")", _
  "InStr(1, ""abc"", ""a"", Null)", _
  "Left(Null, 1)", "Left(""abc"", Null)", "Right(Null, 1)", "Right(""abc"", Null)", "Len(Null)", _
  "StrComp(Null, ""a"")", "StrComp(""a"", Null)", "String(Null, ""a"")", "String(2, Null)", _
  "LCase(Null)", "UCase(Null)", "Trim(Null)", "LTrim(Null)", "RTrim(Null)", _
  "Replace(Null, ""a"", ""b"")", "Replace(""abc"", Null, ""b"")", "Replace(""abc"", ""a"", Null)", _
  "Space(Null)", "Chr(Null)", "CStr(Null)", _
  "Int(Null)", "Fix(Null)", "Abs(Null)", "Hex(Null)", "Oct(Null)", "Round(1.5, Null)", _
  "Day(Null)", "Month(Null)", "Year(Null)", "Weekday(Null)", "Hour(Null)", "Minute(Null)", "Second(Null)", _
  "MonthName(Null)", "MonthName(1, Null)", "WeekdayName(Null)", _
  "DateAdd(Null, 1, #1/1/2000#)", "DateAdd(""d"", Null, #1/1/2000#)", "DateAdd(""d"", 1, Null)", _
  "Escape(Null)", "Unescape(Null)", "DateValue(Null)", "TimeValue(Null)", _
  "FormatNumber(Null)", "FormatCurrency(Null)", "FormatPercent(Null)", "FormatDateTime(Null)", _
  "FormatNumber(1, Null)", "FormatDateTime(#1/1/2000#, Null)")
For Each c In calls
  Try c
Next
