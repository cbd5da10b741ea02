' GetLocale and SetLocale: US English (1033) and German (1031). The Format
' functions follow the locale; SetLocale returns the locale before.
WScript.Echo GetLocale(), TypeName(GetLocale())
WScript.Echo FormatNumber(1234567.891), FormatCurrency(-1234.5), FormatPercent(0.256), FormatNumber(-0.5, 1)
WScript.Echo FormatDateTime(#12/18/2026 13:05:09#, 0), FormatDateTime(#12/18/2026#, 1), FormatDateTime(#1/2/2026#, 2)
WScript.Echo SetLocale(1031), GetLocale()
WScript.Echo FormatNumber(1234567.891), FormatCurrency(-1234.5), FormatPercent(0.256), FormatNumber(-0.5, 1)
WScript.Echo FormatDateTime(#12/18/2026 13:05:09#, 0), FormatDateTime(#12/18/2026#, 1), FormatDateTime(#1/2/2026#, 2)
WScript.Echo FormatDateTime(#1:05:09 PM#, 3), FormatDateTime(#1:05:09 PM#, 4), FormatDateTime(#3/1/2026#, 0)
WScript.Echo SetLocale("en-us"), GetLocale(), SetLocale("de"), SetLocale(0), GetLocale()
On Error Resume Next
x = SetLocale(9999)
WScript.Echo Err.Number, GetLocale()
