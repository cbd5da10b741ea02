WScript.Echo "before"
Do
  x = x + 1
Loop
