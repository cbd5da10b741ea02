' A member call continued on the next line with " _".
Class Chain
  Public Function Ret()
    Ret = "ret"
  End Function
  Public Function Self()
    Set Self = Me
  End Function
End Class
Set obj = New Chain
x = obj _
    .Ret()
WScript.Echo x
WScript.Echo obj _
  .Self() _
  .Ret
Set y = obj.Self() _
  .Self
WScript.Echo TypeName(y)
