' If statements written across lines in the forms real scripts use.
x = 1
' `Then :` makes a single-line If whose statement is empty (observed
' behaviour): the lines after it are not part of the If.
If x = 2 Then :
WScript.Echo "after an empty single-line If"
If x = 1 Then : WScript.Echo "colon, then a statement"
If x = 2 Then : WScript.Echo "not shown"
' A block If whose Else, ElseIf or End If shares a line with statements.
If x = 2 Then
  WScript.Echo "not shown"
Else WScript.Echo "else, same line"
End If
If x = 1 Then
  WScript.Echo "then part" : Else
  WScript.Echo "not shown"
End If
If x = 2 Then
  WScript.Echo "not shown"
ElseIf x = 1 Then WScript.Echo "elseif, same line"
End If
If x = 1 Then
  WScript.Echo "end if after a statement" End If
If x = 1 Then WScript.Echo "single line, End If" End If
If x = 1 Then WScript.Echo "a"  : WScript.Echo "b" Else WScript.Echo "c" End If
