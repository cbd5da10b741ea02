<!-- #include file="includes/menu_styles.asp" -->
<%
' The menu row under the page header, from the menu database: the way from
' the top level down to the page, then the page's own entries. A page whose
' entry needs a higher level than the client has is refused.

' The entries of one level: caption, address, the parent of their parent,
' level, image.
Function LevelEntries(iParent, iLevel)
  If iLevel = 1 Then
    LevelEntries = MenuRows("SELECT MenuItem, MenuURL, ParentID, SecureLevel, MenuImage FROM Menus " & _
                            "WHERE ParentID = ? AND LevelID = ? AND SecureLevel <= ? ORDER BY SortOrder", _
                            Array(iParent, iLevel, gSecurityLevel), gDbPath)
  Else
    LevelEntries = MenuRows("SELECT e.MenuItem, e.MenuURL, p.ParentID, e.SecureLevel, e.MenuImage " & _
                            "FROM Menus e INNER JOIN Menus p ON e.ParentID = p.MenuID " & _
                            "WHERE e.ParentID = ? AND e.LevelID = ? AND e.SecureLevel <= ? ORDER BY e.SortOrder", _
                            Array(iParent, iLevel, gSecurityLevel), gDbPath)
  End If
End Function

Function MenuRow(strLinks)
  Dim aPage, aLine, iLevel, iParent, iId, n, strRow, strStyle, iPageLevel
  MenuRow = ""
  If gUseSecurity = "" Then Exit Function
  strStyle = UCase(gRowStyle)
  If strStyle = "" Then strStyle = "LINK"
  If UCase(strLinks) = "TOPLEVEL" Then
    MenuRow = MenuLine(MenuRows("SELECT MenuItem, MenuURL, ParentID, SecureLevel, MenuImage FROM Menus " & _
                                "WHERE LevelID = 1 AND SecureLevel <= ? ORDER BY SortOrder", _
                                Array(gSecurityLevel), gDbPath), strStyle, "")
    Exit Function
  End If
  aPage = MenuRows("SELECT LevelID, ParentID, MenuID, SecureLevel FROM Menus WHERE MenuURL LIKE ?", _
                   Array("%" & strLinks), gDbPath)
  If RowCount(aPage) = 0 Then Exit Function
  iLevel = CLng(aPage(0, 0))
  iParent = CLng(aPage(1, 0))
  iId = CLng(aPage(2, 0))
  iPageLevel = CLng(aPage(3, 0))
  For n = iLevel To 1 Step -1
    aLine = LevelEntries(iParent, n)
    If RowCount(aLine) > 0 Then
      iParent = CLng(aLine(2, 0))
      strRow = MenuLine(aLine, strStyle, strLinks) & strRow
    End If
  Next
  strRow = strRow & MenuLine(LevelEntries(iId, iLevel + 1), strStyle, "")
  If iPageLevel > gSecurityLevel Then
    Select Case UCase(gUseSecurity)
      Case "ENHANCED", "BASIC"
        RefusePage strLinks
    End Select
  End If
  MenuRow = strRow
End Function
%>
