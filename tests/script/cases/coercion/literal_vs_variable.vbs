' Text against a number: a literal decides which way the other side converts;
' two variables order any number before any text.
s = "1"
n = 1
WScript.Echo "1" = 1, "1" = n, s = 1, s = n
big = "100"
small = 1000
WScript.Echo big > small, big < 1000, "100" < small
WScript.Echo "True" = True, "10" > 9, s < n
