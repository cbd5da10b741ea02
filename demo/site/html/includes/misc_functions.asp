<!-- #include file="../Scripts/menu_data.vbs" -->
<%
' Settings and helpers shared by every page, and the security check.

' The web settings, read for every page.
Dim gDbPath, gDbType, gRowStyle, gAudreyRowStyle, gUseSecurity, gUseSlideInMenu, gTouchScreenIps
' The client of the page: its name and security level (0 guest, 10 full).
Dim gCurrentUser, gSecurityLevel
' The host's application folder.
Dim gAppPath

' Once, when the scripts are loaded.
Sub startmiscfunctionsasp()
  gAppPath = hs.GetAppPath()
  ReadWebSettings
End Sub

Function WebSetting(strKey)
  WebSetting = CStr(hs.GetIniSetting("Settings", strKey, "", "web_settings.ini"))
End Function

Sub ReadWebSettings()
  gDbPath = WebSetting("dbpath")
  gDbType = WebSetting("dbtype")
  gRowStyle = WebSetting("rowstyle")
  gAudreyRowStyle = WebSetting("audreyrowstyle")
  gUseSecurity = WebSetting("usesecurity")
  gUseSlideInMenu = WebSetting("useslideinmenu")
  gTouchScreenIps = WebSetting("touchscreenips")
End Sub

' Who the client is. The settings are read again, so a change of the web
' settings counts from the next page on.
Sub SecurityCheck()
  Dim strAddress, aRows, strName, strNow
  ReadWebSettings
  gSecurityLevel = 0
  gCurrentUser = ""
  Select Case UCase(gUseSecurity)
    Case "ENHANCED"
      If gDbPath = "" Or gDbPath = "NA" Then Exit Sub
      strAddress = CStr(Request.ServerVariables("REMOTE_ADDR"))
      aRows = MenuRows("SELECT UserID, SecureLevel FROM MenuUsers WHERE SecID = ?", Array(strAddress), gDbPath)
      If RowCount(aRows) = 0 Then
        gCurrentUser = "None"
        Exit Sub
      End If
      gCurrentUser = RowText(aRows, 0, 0)
      gSecurityLevel = CInt(aRows(1, 0))
      If gDbType = "SQL Server" Then
        strNow = "GetDate()"
      Else
        strNow = "Now()"
      End If
      MenuExecute "UPDATE MenuUsers SET LastSessTime = " & strNow & " WHERE SecID = ?", Array(strAddress), gDbPath
    Case "BASIC"
      strName = UCase(CStr(Request.ServerVariables("AUTH_USER")))
      If Right(strName, 3) = "SET" Then
        gSecurityLevel = 10
        gCurrentUser = "LOCAL"
      ElseIf strName = "GUEST" Or strName = "" Then
        gCurrentUser = "GUEST"
      Else
        gSecurityLevel = 10
        gCurrentUser = strName
      End If
    Case "NONE"
      gSecurityLevel = 10
      gCurrentUser = "NO SECURITY"
  End Select
End Sub

' Text for a page: the characters that markup gives a meaning escaped.
Function HtmlText(strText)
  Dim s
  s = Replace(CStr(strText), "&", "&amp;")
  s = Replace(s, "<", "&lt;")
  s = Replace(s, ">", "&gt;")
  s = Replace(s, """", "&quot;")
  HtmlText = Replace(s, "'", "&#39;")
End Function

' A file of the host's application folder (a path starting with "\"), or ""
' when it is missing or empty.
Function SiteFile(strPath)
  Dim fso, f
  SiteFile = ""
  On Error Resume Next
  Set fso = CreateObject("Scripting.FileSystemObject")
  If fso.FileExists(gAppPath & strPath) Then
    If fso.GetFile(gAppPath & strPath).Size > 0 Then
      Set f = fso.OpenTextFile(gAppPath & strPath, 1)
      SiteFile = f.ReadAll
      f.Close
    End If
  End If
  Set fso = Nothing
  On Error GoTo 0
End Function

' Refuses the page: an "Unauthorized" log entry and the refusal page.
Sub RefusePage(strPage)
  hs.WriteLog "Unauthorized", gCurrentUser & " at " & Request.ServerVariables("REMOTE_ADDR") & _
              " attempted to access " & strPage & " at " & Now & ". "
  Response.Redirect "/unauthorized.asp"
End Sub
%>
