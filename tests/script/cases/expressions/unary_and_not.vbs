' Not directly after a comparison operator is the right operand's own Not.
a = True : b = False
WScript.Echo a <> Not b, a = Not b, 1 < Not 0
If a = Not b Then WScript.Echo "equal"
' Unary minus binds tighter than ^ (observed behaviour; the table of
' precedence in the documentation puts ^ first): -3^2 is 9.
x = 3
WScript.Echo -3^2, -x^2, -(3^2), 1 - 3^2
WScript.Echo 2^-1, -2^2*3, 2^3^2, - 2 ^ 2
