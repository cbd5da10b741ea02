Option Explicit
On Error Resume Next
Dim shown
shown = missing
WScript.Echo Err.Number, Err.Description
