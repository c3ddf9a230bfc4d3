#pragma once

// Registers the window's pictures (":/images/..."). They are compiled into this static library,
// whose picture data nothing else would pull into the program.
void loadPictures();
