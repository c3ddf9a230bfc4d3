#pragma once

// What the program sets up after the application object and before the main window: the
// data-access environment, the application title, the fonts and the program's icon.
void prepareApplication();
