' A syntax error in the text of Execute, ExecuteGlobal or Eval is raised in
' the calling script at run time, with the number and text of the language's
' list of syntax errors for that fault, and On Error Resume Next catches it
' there. None of the faulty text runs, and the script goes on.
' Err.Source naming the compilation error is observed behaviour (the Err
' object's page does not say what Source holds for a syntax error).
On Error Resume Next
Sub Try(kind, text)
  Dim r
  On Error Resume Next
  Err.Clear
  Select Case kind
    Case "Execute": Execute text
    Case "ExecuteGlobal": ExecuteGlobal text
    Case "Eval": r = Eval(text)
  End Select
  WScript.Echo kind & " [" & text & "]: " & Err.Number & " " & Err.Description
End Sub
' The fault, one line each: number and text from the list of syntax errors.
Try "Execute", "x = (1 +"
Try "Execute", "x = (1 + 2"
Try "Execute", "x = 1 2"
Try "Execute", "5*4"
Try "Execute", "x = ""abc"
Try "Execute", "x = 1 @ 2"
Try "Execute", "For i = 1 To 2"
Try "Execute", "Next"
Try "Execute", "Loop"
Try "Execute", "If x Then"
Try "Execute", "If x y = 1"
Try "Execute", "Do : Loop Until"
Try "Execute", "Sub"
Try "ExecuteGlobal", "Sub S(a"
Try "ExecuteGlobal", "Function F() : End Sub"
Try "ExecuteGlobal", "Class"
Try "ExecuteGlobal", "While x"
Try "Eval", "1 +"
Try "Eval", "(1"
Try "Eval", "1 2"
Try "Eval", """open"
Err.Clear
Execute "Exit Sub"
WScript.Echo "Execute [Exit Sub] at script level:", Err.Number, Err.Description
Err.Clear
' Nothing of a faulty text runs: not the statement before the fault, and no
' procedure of it is defined.
x = 0
Execute "x = 1 : y = ("
WScript.Echo "x after the faulty text:", x
ExecuteGlobal "Sub Defined : End Sub" & vbLf & "z = ("
Err.Clear
Set r = GetRef("Defined")
WScript.Echo "GetRef of its procedure:", Err.Number
' The error reaches the caller's handler through a procedure without one.
Sub Inner
  Execute "If"
  WScript.Echo "not reached"
End Sub
Err.Clear
Inner
WScript.Echo "through a procedure:", Err.Number, Err.Description, Err.Source
' Without a handler it stops the script as a compilation error on the line
' of the Execute.
On Error GoTo 0
WScript.Echo "before"
Execute "x = (1 +"
WScript.Echo "not reached"
