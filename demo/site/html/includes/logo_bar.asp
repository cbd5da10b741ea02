<%
' The title and the logo bar under it: clock, date, time, sunrise, sunset,
' outside temperature, the client's name and the site's logo.

Function LogoCell(strMarkup, ByRef iCells)
  iCells = iCells + 1
  LogoCell = strMarkup
End Function

Function LogoBar(strTitle, strLogoMode)
  Dim strRow, iCells, strTemp, strSunrise, strSunset, strUser
  LogoBar = ""
  If strTitle = "" Or strTitle = "n/a" Then Exit Function
  If gTouchScreen Then
    LogoBar = "<div align=""center""><strong>" & strTitle & "</strong></div>"
    Exit Function
  End If
  If UCase(strLogoMode) = "NO_LOGO" Then Exit Function
  iCells = 0
  strSunrise = CStr(hs.sunrise)
  strSunset = CStr(hs.sunset)
  strRow = "<tr class=""logobar"">"
  strRow = strRow & LogoCell("<td><img height=""25"" src=""/clock.gif"" alt=""The time is " & Now & _
                             """ align=""absmiddle"" border=""0""></td>", iCells)
  strRow = strRow & LogoCell("<td>" & Date & "</td>", iCells)
  strRow = strRow & LogoCell("<td nowrap>" & SiteFile("\html\javascript\clock.js") & "</td>", iCells)
  strRow = strRow & LogoCell("<td nowrap><img src=""/sunrise.gif"" height=""25"" alt=""Sunrise is at " & _
                             strSunrise & "."" align=""absmiddle"" border=""0""> <b>Sunrise:</b> " & _
                             strSunrise & "</td>", iCells)
  strRow = strRow & LogoCell("<td nowrap><img src=""/sunset.gif"" height=""25"" alt=""Sunset is at " & _
                             strSunset & "."" align=""absmiddle"" border=""0""> <b>Sunset:</b> " & _
                             strSunset & "</td>", iCells)
  strTemp = CStr(hs.GetIniSetting("WeatherCom_CurrentData", "Temp", "", "WeatherData.ini"))
  If strTemp <> "" Then
    strRow = strRow & LogoCell("<td nowrap><b>Temp:</b> <img border=""0"" align=""absmiddle"" alt=""Temperature is " & _
                               strTemp & " degrees"" src=""/weathericons/dewpoint/t" & strTemp & ".gif""></td>", iCells)
  End If
  Select Case UCase(gUseSecurity)
    Case "ENHANCED", "BASIC"
      strRow = strRow & LogoCell("<td nowrap><b>User:</b> " & HtmlText(gCurrentUser) & "</td>", iCells)
  End Select
  strRow = strRow & LogoCell("<td align=""right""><a href=""/stat"" target=""_top""><img alt=""Link to the devices."" " & _
                             "width=""133"" height=""25"" src=""/kesmall.jpg"" border=""0""></a></td></tr>", iCells)
  LogoBar = "<table border=""0"" cellpadding=""0"" cellspacing=""0"" width=""100%"" summary=""Logo Bar"">" & _
            "<tr><td colspan=""" & iCells & """ class=""pagetitle"">" & strTitle & "</td></tr>" & strRow & "</table>"
End Function
%>
