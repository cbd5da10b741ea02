<%
' The slide-in menu: the client's entries and preferences from the menu
' database, put into the site's slide-in menu script.

Function PrefNumber(aRows, iField, strDefault)
  If IsNull(aRows(iField, 0)) Then
    PrefNumber = strDefault
  Else
    PrefNumber = CStr(aRows(iField, 0))
  End If
End Function

Function PrefText(aRows, iField, strDefault)
  PrefText = Trim(RowText(aRows, iField, 0))
  If PrefText = "" Then PrefText = strDefault
End Function

Function SlideMenu()
  Dim aPrefs, aItems, strPrefs, strItems, i, strStatic, strTemplate
  SlideMenu = ""
  aItems = MenuRows("SELECT MenuPOP.MenuText, Menus.MenuItem, Menus.MenuURL, MenuPOP.IsHeader " & _
                    "FROM MenuPOP LEFT JOIN Menus ON MenuPOP.MenuID = Menus.MenuID " & _
                    "WHERE MenuPOP.IsActive = 1 AND MenuPOP.UserID = ? ORDER BY MenuPOP.SortOrder, Menus.MenuItem", _
                    Array(gCurrentUser), gDbPath)
  If RowCount(aItems) = 0 Then Exit Function
  For i = 0 To RowCount(aItems) - 1
    If CLng(aItems(3, i)) <> 0 Then
      strItems = strItems & "ssmItems[" & i & "]=[""" & RowText(aItems, 0, i) & ""","""",""""];"
    Else
      strItems = strItems & "ssmItems[" & i & "]=[""" & RowText(aItems, 1, i) & """,""" & RowText(aItems, 2, i) & """,""""];"
    End If
  Next
  aPrefs = MenuRows("SELECT yoffset, xoffset, staticyoffset, slidespeed, waittime, menuIsStatic, menuwidth, " & _
                    "barlink, bartext, barwidth, mouseovercolor, mouseoutcolor, targetwindow " & _
                    "FROM MenuPOPPref WHERE UserID = ?", Array(gCurrentUser), gDbPath)
  If RowCount(aPrefs) > 0 Then
    If PrefNumber(aPrefs, 5, "1") = "1" Then
      strStatic = "yes"
    Else
      strStatic = "no"
    End If
    strPrefs = "YOffset=" & PrefNumber(aPrefs, 0, "100") & ";XOffset=" & PrefNumber(aPrefs, 1, "0") & _
               ";staticYOffset=" & PrefNumber(aPrefs, 2, "30") & ";slideSpeed=" & PrefNumber(aPrefs, 3, "0") & _
               ";waitTime=" & PrefNumber(aPrefs, 4, "1500") & ";menuIsStatic=""" & strStatic & """" & _
               ";menuWidth=" & PrefNumber(aPrefs, 6, "150") & ";menuCols=2" & _
               ";barLink=""" & PrefText(aPrefs, 7, "/") & """;barWidth=" & PrefNumber(aPrefs, 9, "20") & _
               ";barText=""" & PrefText(aPrefs, 8, "Menu") & """;linkOverBGColor=""" & PrefText(aPrefs, 10, "#FFFF99") & _
               """;linkBGColor=""" & PrefText(aPrefs, 11, "white") & """;linkTarget=""" & PrefText(aPrefs, 12, "_top") & """;"
  Else
    strPrefs = "YOffset=100;XOffset=0;staticYOffset=30;slideSpeed=0;waitTime=1500;menuIsStatic=""yes"";" & _
               "menuWidth=150;menuCols=2;barLink=""/"";barWidth=20;barText=""Menu"";linkTarget=""_top"";" & _
               "linkBGColor=""white"";linkOverBGColor=""#FFFF99"";"
  End If
  strTemplate = SiteFile("\html\includes\ssmitems.txt")
  If strTemplate = "" Then Exit Function
  strTemplate = Replace(strTemplate, "(******REPLACE_SSMITEMS******)", strItems)
  SlideMenu = Replace(strTemplate, "(******REPLACE_SSMPREFS******)", strPrefs)
End Function
%>
