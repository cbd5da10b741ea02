' Menu database access for the site's page scripts.
'
' Every query gets a fresh record set on the connection string of the web
' setting "dbpath". Values that come from a request or from the client's
' identity are passed as parameters (the "?" of the statement), never pasted
' into the statement text.

' The rows of a query as GetRows gives them (field, then row), or Empty when
' the query has no rows or cannot run.
Function MenuRows(strSql, aParams, strConnection)
  Dim rs
  MenuRows = Empty
  If strConnection = "" Or strConnection = "NA" Then Exit Function
  On Error Resume Next
  Set rs = CreateObject("ADODB.Recordset")
  rs.OpenWithParams strSql, aParams, strConnection
  If Err.Number = 0 Then
    If Not (rs.BOF And rs.EOF) Then MenuRows = rs.GetRows()
    rs.Close
  End If
  Set rs = Nothing
  On Error GoTo 0
End Function

' Runs a statement without results (an UPDATE); True when it ran.
Function MenuExecute(strSql, aParams, strConnection)
  Dim rs
  MenuExecute = False
  If strConnection = "" Or strConnection = "NA" Then Exit Function
  On Error Resume Next
  Set rs = CreateObject("ADODB.Recordset")
  rs.OpenWithParams strSql, aParams, strConnection
  MenuExecute = (Err.Number = 0)
  Set rs = Nothing
  On Error GoTo 0
End Function

' The number of rows of a GetRows result (0 for Empty).
Function RowCount(aRows)
  If IsArray(aRows) Then
    RowCount = UBound(aRows, 2) + 1
  Else
    RowCount = 0
  End If
End Function

' A field of a GetRows result as text; Null counts as "".
Function RowText(aRows, iField, iRow)
  If IsNull(aRows(iField, iRow)) Then
    RowText = ""
  Else
    RowText = CStr(aRows(iField, iRow))
  End If
End Function
