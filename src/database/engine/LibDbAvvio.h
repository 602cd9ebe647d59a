#pragma once
// What the database layer does at the frame's start-up and shutdown steps: the
// system tables, the definition files of the import folder, the table definitions,
// the declaration tables, the old registry archive and the data tables delivered in
// the import folder, the registry lookup; the backup folder and the count of
// connections for the start-up and exit backups.

// Installs those steps into the frame's hooks (the product calls it at MSG_INIT_APP).
void InstallaServiziDefinizioni();

// The connection steps (server check, connection, version check, database created
// when missing and connected, closed at the end), for those the frame's hooks do not
// have yet. The server check tries the configured server (empty: the embedded
// database); when it fails, start-up offers the login window, as it does when the
// server refuses the login a right on the program's database or its lock list.
void InstallaConnessioneDatabase();
