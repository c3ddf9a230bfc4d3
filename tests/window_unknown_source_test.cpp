// The catalogue's data source "corvane" is not set up on the machine. The driver manager
// remembers for a while that a data source is unknown, so this runs in a process of its own.
#include "support/WindowFixture.h"
#include "toolkit/Boxes.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

using toolkit::Boxes;

class UnknownCatalogueSource : public WindowFixture {
protected:
    bool definesCatalogueSource() const override { return false; }
    bool passOverCatalogueWarning() const override { return false; }

    void beforeWindow() override {
        catalogue()
            .file()
            .createPathTable()
            .addPathRow(QStringLiteral("srv"), QStringLiteral("sales"), {}, {})
            .createXtxxbTable()
            .addXtxxbRow(QString(), QStringLiteral("x"));
    }
    void beforeShow() override { Boxes::setNextAnswer(toolkit::BoxAnswer::Ok); }
};

TEST_F(UnknownCatalogueSource, WarnsAtShowAndTheExitUpdateStillReachesTheCatalogueFile) {
    TBackup_Disk* form = window();
    ASSERT_EQ(Boxes::record().size(), 1u);
    EXPECT_EQ(Boxes::record()[0].kind, toolkit::BoxKind::Warning);
    EXPECT_EQ(Boxes::record()[0].text,
              QStringLiteral("数据库备份恢复系统连接基础数据库出错！[unixODBC][Driver "
                             "Manager]Data source name not found and no default driver "
                             "specified"));
    EXPECT_EQ(form->Label3->caption(), QStringLiteral("Label3"));

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    processReleases();
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(Boxes::record().size(), 1u);
    EXPECT_EQ(catalogue().file().rows(QStringLiteral("SELECT sjlj, bak FROM xtxxb")),
              (std::vector<std::vector<CatalogueBuilder::Value>>{{QString(), QString()}}));
}

}  // namespace
