-- The menu database of the demo site: the host's page menus, the known
-- clients with their security levels, and the slide-in menu of each user.
-- The reference host builds config/menus.db from this script when the site
-- has no database yet.
CREATE TABLE Menus (
  MenuID INTEGER PRIMARY KEY, MenuItem TEXT, MenuURL TEXT, ParentID INTEGER, LevelID INTEGER,
  SecureLevel INTEGER, MenuImage TEXT, SortOrder INTEGER);
INSERT INTO Menus VALUES
  (1, 'Home', '/', 0, 1, 0, '/images/menu-home.gif', 1),
  (2, 'Devices', '/stat', 0, 1, 0, '/images/menu-devices.gif', 2),
  (3, 'Device Grid', '/Corvane/Corvane.asp', 0, 1, 0, NULL, 3),
  (4, 'Log', '/elog', 0, 1, 5, NULL, 4),
  (5, 'Control Device', '/ctrl', 2, 2, 5, NULL, 1),
  (6, 'Events', '/tope', 2, 2, 5, NULL, 2),
  (7, 'Setup', '/setp', 6, 3, 10, NULL, 1);

CREATE TABLE MenuUsers (UserID TEXT, SecureLevel INTEGER, SecID TEXT, LastSessTime DATETIME);
INSERT INTO MenuUsers VALUES ('Owner', 10, '127.0.0.1', NULL);

CREATE TABLE MenuPOP (
  MenuID INTEGER, MenuText TEXT, MenuURL TEXT, IsHeader INTEGER, IsActive INTEGER, UserID TEXT, SortOrder INTEGER);
INSERT INTO MenuPOP VALUES
  (0, 'Pages', NULL, 1, 1, 'Owner', 1),
  (1, NULL, NULL, 0, 1, 'Owner', 2),
  (2, NULL, NULL, 0, 1, 'Owner', 3),
  (5, NULL, NULL, 0, 1, 'Owner', 4),
  (4, NULL, NULL, 0, 1, 'Owner', 5);

CREATE TABLE MenuPOPPref (
  UserID TEXT, yoffset INTEGER, xoffset INTEGER, staticyoffset INTEGER, slidespeed INTEGER, waittime INTEGER,
  menuIsStatic INTEGER, menuwidth INTEGER, barlink TEXT, bartext TEXT, barwidth INTEGER, mouseovercolor TEXT,
  mouseoutcolor TEXT, targetwindow TEXT);
INSERT INTO MenuPOPPref VALUES ('Owner', 120, 0, 30, 0, 1500, 1, 160, '/', 'Maple Street', 20, '#FFFF99', '#EEF2F7', '_top');
