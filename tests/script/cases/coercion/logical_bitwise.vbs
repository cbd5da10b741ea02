' Logical operators work bit by bit on whole numbers; no short-circuit.
WScript.Echo 5 And 3, 5 Or 3, 5 Xor 3, Not 5, 12 Eqv 10, 12 Imp 10
WScript.Echo True And False, True Or False, Not True, False Imp False
Function Touch(v)
  calls = calls + 1
  Touch = v
End Function
calls = 0
r = Touch(False) And Touch(True)
r = Touch(True) Or Touch(False)
WScript.Echo calls
