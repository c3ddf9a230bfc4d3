#pragma once

#include <QIcon>

namespace toolkit {

// The directory list's own folder pictures: an open folder for the current directory and the
// directories above it, a closed one for its sub-directories. They are drawn, not looked up in
// the desktop's icon theme: a theme's index is read from disk on the first look-up (some
// milliseconds of every start-up) and a theme need not have folder pictures at all. Each is
// drawn once per process, for the user-interface thread.
const QIcon& openFolderPicture();
const QIcon& closedFolderPicture();

}  // namespace toolkit
