#pragma once

namespace app {

// What the program sets up after the window's application object and before the main window:
// the data-access environment, the application title, the fonts and the program's icon.
void prepareWindowApplication();

}  // namespace app
