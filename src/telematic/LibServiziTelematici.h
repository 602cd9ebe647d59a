#pragma once
// The telematic tools stand above the main window: at start-up they hand it the
// entries of their common commands (register, viewer, print and merge, receipts,
// control-module updates, engagement letters, the outside sender), the outside
// sender program's folder and the start-up check of the control modules.

void InstallaServiziTelematici();
