#pragma once

// Makes ready what every statement of the window and the command line needs: the ODBC
// environment, and the embedded engine behind "(localdb)\NAME" in the connection port's slot,
// with the root the tool's settings give it. The program's start alone knows the engine: the
// backup core and the front ends reach it through the port.
namespace app {

// `compress` false has the embedded engine's backups write their sets uncompressed whatever
// the settings say (backup --no-compress); true leaves it to the settings.
void startDataAccess(bool compress = true);

}  // namespace app
