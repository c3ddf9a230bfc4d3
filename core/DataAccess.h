#pragma once

// Makes ready what every statement of the window and the command line needs: the ODBC
// environment, and the embedded engine behind "(localdb)\NAME" with the root the tool's
// settings give it.
namespace core {

// `compress` false has the embedded engine's backups write their sets uncompressed whatever
// the settings say (backup --no-compress); true leaves it to the settings.
void startDataAccess(bool compress = true);

}  // namespace core
