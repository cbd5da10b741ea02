Class Lamp
  Private m_on
  Public Property Get IsOn : IsOn = m_on : End Property
  Public Property Let IsOn(v) : m_on = CBool(v) : End Property
  Public Function Toggle() : m_on = Not m_on : Set Toggle = Me : End Function
End Class
Dim l : Set l = New Lamp
l.IsOn = 1
l.Toggle().Toggle
