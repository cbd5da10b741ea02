<%
' The site's look: the colours of its tables and the cells of every page.

' Set by startheaderasp for every page: the client is a touch-screen
' browser, which gets cells with colours and fonts of their own.
Dim gTouchScreen
gTouchScreen = False

' The site's stylesheet, written into the head of every page.
Function SiteStyle()
  SiteStyle = "<style>" & _
    "td.TABLEHEADER,td.tableheader{background-color:#4a3b6b;color:#ffffff;font-weight:bold}" & _
    "td.TABLECOLUMN{background-color:#5d4e80;color:#ffffff;font-weight:bold}" & _
    "td.TABLEROWODD,td.tablerowodd{background-color:#ece8f4;color:#1a1a1a}" & _
    "td.TABLEROWEVEN{background-color:#f7f5fb;color:#1a1a1a}" & _
    ".menurow{font:13px sans-serif;padding:3px 6px;background:#2a2140;color:#ddd}" & _
    ".menurow a{color:#cbb8ff}" & _
    "</style>"
End Function

' Colours of the cells for touch-screen browsers: background, font colour
' and whether the text is bold, by class.
Function CellColours(strClass)
  Select Case UCase(strClass)
    Case "TABLECOLUMN"
      CellColours = Array("#5D4E80", "#FFFFFF", True)
    Case "TABLEHEADER"
      CellColours = Array("#4A3B6B", "#FFFFFF", True)
    Case "TABLEROWEVEN"
      CellColours = Array("#F7F5FB", "#000000", False)
    Case "TABLECELLCUSTOM"
      CellColours = Array("#000000", "#FFFFFF", False)
    Case Else
      CellColours = Array("#ECE8F4", "#000000", False)
  End Select
End Function

' One table cell: the class for ordinary browsers, colours and a font for
' touch-screen browsers. Text is markup and goes in as it is.
Function FormatCell(strText, strClass, strColspan, strAlign)
  Dim strAttrs, strContent, aColours
  If gTouchScreen Then
    aColours = CellColours(strClass)
    strContent = strText
    If aColours(2) Then strContent = "<b>" & strContent & "</b>"
    strContent = "<font face=""Verdana, Arial, sans-serif"" size=""2"" color=""" & aColours(1) & """>" & _
                 strContent & "</font>"
    strAttrs = "bgcolor=""" & aColours(0) & """ "
  Else
    strContent = strText
    strAttrs = "class=""" & strClass & """ "
  End If
  If strColspan <> "" Then strAttrs = strAttrs & "colspan=""" & strColspan & """ "
  If strAlign <> "" Then strAttrs = strAttrs & "align=""" & strAlign & """ "
  FormatCell = "<td " & strAttrs & ">" & strContent & "</td>"
End Function
%>
