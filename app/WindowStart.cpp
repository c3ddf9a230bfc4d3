#include "app/WindowStart.h"

#include "MC_Backup_Disk/Pictures.h"
#include "app/DataAccessStart.h"
#include "toolkit/Application.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

namespace app {

void prepareWindowApplication() {
    startDataAccess();
    toolkit::Application::setTitle(QStringLiteral("数据库恢复管理"));
    // The window's font is named as the suite names it; here its glyphs come from a font that
    // draws Chinese in the same manner.
    const QStringList chineseFont{QStringLiteral("WenQuanYi Zen Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), chineseFont);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), chineseFont);
    loadPictures();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/window-icon.png")));
}

}  // namespace app
