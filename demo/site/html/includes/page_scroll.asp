<%
' The scrolling ticker: the messages, or for "Default" the weather, put into
' the site's ticker script.

Function WeatherSetting(strSection, strKey)
  WeatherSetting = CStr(hs.GetIniSetting(strSection, strKey, "", "WeatherData.ini"))
End Function

Function TickerItem(n, strMessage)
  TickerItem = "wcontent[" & n & "]=""<font class='pagescrolltext'>" & Replace(strMessage, """", "\""") & "</font>"";"
End Function

Function PageScroll(strContent)
  Dim strItems, aParts, i, strTemplate
  PageScroll = ""
  If strContent = "Default" Then
    strItems = TickerItem(0, WeatherSetting("WeatherCom_CurrentData", "Report_City") & " Currently: " & _
                          WeatherSetting("WeatherCom_CurrentData", "Condition") & " Temp: " & _
                          WeatherSetting("WeatherCom_CurrentData", "Temp") & "&#176;F  Todays High: " & _
                          WeatherSetting("AccuWeather_HighLowData", "High_Temp") & "&#176;F   Todays Low: " & _
                          WeatherSetting("AccuWeather_HighLowData", "Low_Temp") & "&#176;F")
    For i = 0 To 1
      strItems = strItems & TickerItem(i + 1, "Forecast for " & Left(WeatherSetting("WeatherCom_ExtForecast", "ExtForecast" & i), 215))
    Next
  Else
    aParts = Split(strContent, "|")
    For i = 0 To UBound(aParts)
      strItems = strItems & TickerItem(i, aParts(i))
    Next
  End If
  If strItems = "" Then Exit Function
  strTemplate = SiteFile("\html\javascript\page_scroll.js")
  If strTemplate = "" Then Exit Function
  PageScroll = Replace(strTemplate, "(******REPLACE_PAGESCROLL******)", strItems)
End Function
%>
