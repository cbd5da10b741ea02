<%
' The three looks of a menu line: text links, images, buttons.

Function MenuLine(aRows, strStyle, strCurrent)
  Dim i, strLine, strUrl, strItem, strImage
  MenuLine = ""
  If RowCount(aRows) = 0 Then Exit Function
  For i = 0 To RowCount(aRows) - 1
    strItem = RowText(aRows, 0, i)
    strUrl = RowText(aRows, 1, i)
    strImage = Trim(RowText(aRows, 4, i))
    Select Case strStyle
      Case "LINK"
        If i > 0 Then strLine = strLine & " | "
        If strCurrent <> "" And strUrl = strCurrent Then strLine = strLine & "*"
        strLine = strLine & " <a href=""" & strUrl & """>" & strItem & "</a>"
      Case "IMAGE"
        If i > 0 Then strLine = strLine & " "
        If strImage = "" Then
          strLine = strLine & " <a href=""" & strUrl & """>" & strItem & "</a>"
        Else
          strLine = strLine & "<a href=""" & strUrl & """><img alt=""" & strItem & """ height=""30"" src=""" & _
                    strImage & """ border=""0""></a>"
        End If
      Case Else
        strLine = strLine & "<input type=""button"" value=""" & strItem & """ onclick=""location.href='" & _
                  strUrl & "'"">"
    End Select
  Next
  MenuLine = strLine & "<br>" & vbCrLf
End Function
%>
