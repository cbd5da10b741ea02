' Hexadecimal (&H) and octal (&O, or & alone) literals. Up to 16 bits the
' literal is an Integer holding that bit pattern (&HFFFF is -1), beyond it a
' Long; a trailing & makes it a Long whatever its size.
WScript.Echo &HFFFF, TypeName(&HFFFF)
WScript.Echo &HFFFF&, TypeName(&HFFFF&)
WScript.Echo &H8000, &H8000&, &H7FFF
WScript.Echo &H10000, TypeName(&H10000)
WScript.Echo &HFFFFFFFF, &HFFFFFFFF&, &h1f, TypeName(&H1&)
WScript.Echo &O17, &o17, &17, TypeName(&17)
WScript.Echo &O177777, &O177777&, &177777&
WScript.Echo &O200000, TypeName(&O200000)
WScript.Echo -&H10, &HA + &O10
Const MASK = &HFF00&
WScript.Echo MASK, TypeName(MASK)
' After an operand, & is the concatenation operator.
n = 2
WScript.Echo n & 1, n&"a", "b"&n
