#pragma once
// The telematic tools stand above the main window: they hand it the entries of their
// common commands (register, viewer, print and merge of telematic files) and the
// outside sender program's folder at start-up.

void InstallaServiziTelematici();
