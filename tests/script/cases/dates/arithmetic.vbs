d = #1/31/2000#
WScript.Echo d + 1, d - #1/1/2000#, DateAdd("m", 1, d), DateDiff("d", #1/1/2000#, d)
WScript.Echo Year(d), Month(d), Day(d), Weekday(d), MonthName(2), WeekdayName(1)
WScript.Echo DateSerial(2000, 2, 30), TimeSerial(13, 5, 0), #10:30:00 PM#
WScript.Echo FormatNumber(1234.5678, 2), FormatPercent(0.256, 1), FormatDateTime(d, vbShortDate)
