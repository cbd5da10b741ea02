<!-- #include file="includes/logo_bar.asp" -->
<!-- #include file="includes/page_scroll.asp" -->
<!-- #include file="includes/slide_menu.asp" -->
<%
' The top of every page: head, body tag, title and logo bar, ticker, menu row.

' The touch-screen test, for every page. Touch-screen browsers are named by
' their addresses in the web setting "touchscreenips" or by their browser.
Function startheaderasp()
  Dim aIps, i, strAgent
  gTouchScreen = False
  aIps = Split(gTouchScreenIps, ",")
  For i = 0 To UBound(aIps)
    If aIps(i) = Request.ServerVariables("REMOTE_ADDR") Then
      gTouchScreen = True
      Exit For
    End If
  Next
  strAgent = CStr(Request.ServerVariables("HTTP_USER_AGENT"))
  If InStr(strAgent, "Audrey") > 0 Or InStr(strAgent, "QNX") > 0 Then gTouchScreen = True
  If gTouchScreen Then gRowStyle = gAudreyRowStyle
  startheaderasp = gTouchScreen
End Function

Function HeaderSetting(strKey)
  HeaderSetting = CStr(hs.GetIniSetting("header.asp", strKey, "", "includes.ini"))
End Function

' An element of the header's parameters, "" when there is none.
Function HeaderItem(aItems, i)
  HeaderItem = ""
  If IsArray(aItems) Then
    If i <= UBound(aItems) Then
      If Not IsNull(aItems(i)) Then HeaderItem = CStr(aItems(i))
    End If
  End If
End Function

' The page header. vParams is the header's text, "title,,body attributes,,x"
' (a third item picks the device page's own stylesheet), or an array of
' title, body attributes, background colour, background image, stylesheet,
' links style, refresh, header text, logo mode, security, hide title and
' ticker content.
Function CustomHeader(vParams)
  Dim aItems, strTitle, strBody, strStyleSheet, strLinks, strRefresh, strHeader, strLogo, strHide
  Dim strScroll, strOut, strMeta, strHead, strOnLoad
  If IsArray(vParams) Then
    aItems = vParams
    strStyleSheet = HeaderItem(aItems, 4)
    strBody = HeaderItem(aItems, 1)
    If HeaderItem(aItems, 2) <> "" Then strBody = strBody & " bgcolor=""" & HeaderItem(aItems, 2) & """"
    strLinks = HeaderItem(aItems, 5)
    strRefresh = HeaderItem(aItems, 6)
    strHeader = HeaderItem(aItems, 7)
    strLogo = HeaderItem(aItems, 8)
    strHide = HeaderItem(aItems, 10)
    strScroll = HeaderItem(aItems, 11)
  Else
    aItems = Split(CStr(vParams), ",,")
    strBody = HeaderItem(aItems, 1)
    If UBound(aItems) >= 2 Then strStyleSheet = "Corvane/styleNoBody.css"
  End If
  strTitle = HeaderItem(aItems, 0)
  If strTitle = "" Then strTitle = HeaderSetting("strPageTitle")
  If strStyleSheet = "" Then strStyleSheet = "style.css"
  ' The page's own place in the menu unless the caller names another.
  If strLinks = "" Then strLinks = CStr(Request.ServerVariables("PATH_INFO"))
  If strLogo = "" Then strLogo = "Yes"
  If strHide = "" Then strHide = "0"
  If strScroll = "" And HeaderSetting("usePageScroll") = "1" Then strScroll = "Default"

  strOut = "<html><head><title>" & hs.GetIniSetting("Settings", "gWebPageTitle", "") & " - " & strTitle & "</title>"
  strOut = strOut & "<link rel=""stylesheet"" type=""text/css"" href=""/" & strStyleSheet & """>"
  strOut = strOut & "<meta HTTP-EQUIV=""EXPIRES"" CONTENT=""0""><meta HTTP-EQUIV=""Pragma"" CONTENT=""no-cache"">"
  If IsNumeric(strRefresh) And strRefresh <> "" Then
    If CLng(strRefresh) > 1 Then strOut = strOut & "<meta HTTP-EQUIV=""refresh"" CONTENT=""" & CLng(strRefresh) & """>"
  End If
  If strHeader <> "" Then strOut = strOut & strHeader
  strMeta = SiteFile("\html\meta.htm")
  strOut = strOut & strMeta & SiteStyle()
  If UCase(gUseSlideInMenu) = "YES" And Not gTouchScreen And UCase(strLogo) <> "NO_SLIDE" Then
    strOut = strOut & SlideMenu()
  End If
  strOut = strOut & "</head>"

  strOnLoad = CStr(hs.GetIniSetting("Settings", "BODY_OnLoad", ""))
  If strBody <> "" Then
    strOut = strOut & "<body " & strBody & ">"
  ElseIf strOnLoad <> "" Then
    strOut = strOut & "<body onload=""" & strOnLoad & """>"
  Else
    strOut = strOut & "<body>"
  End If

  strHead = SiteFile("\html\head.htm")
  strOut = strOut & strHead
  If strHide = "0" Then strOut = strOut & LogoBar(strTitle, strLogo)
  If strScroll <> "" And strScroll <> "None" Then strOut = strOut & PageScroll(strScroll)
  strOut = strOut & "<div class=""menurow"">" & MenuRow(strLinks) & "</div>"
  CustomHeader = strOut & "<a name=""pagecontent""></a>"
End Function
%>
