// Icons on a screen scaled by 2: the catalogue's icons and the program icon come from pixels
// made for the screen's density, not from small pictures stretched.
#include "Encoding.h"
#include "IconBytes.h"
#include "IniFile.h"
#include "ProgramIcon.h"
#include "TAppListItem.h"

#include <QApplication>
#include <QPixmap>

#include <gtest/gtest.h>

namespace jem {
namespace {

TEST(IconDensity, CatalogueIconsTakeTheFrameForTheScreensRatio) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    EXPECT_EQ(ViewIconDevicePixels(), 64);
    const std::string ico = test::multiFrameIcon({16, 32, 64}, 32);
    IniFile reply = IniFile::fromText("[dirList]\nDIR0=top\n[top]\napplist=L\n[L]\na=A1\n[A1]\napp_id=one\n"
                                      "Name=One\nApp_Type_mode=1\nIco_Name=one.ico\nIco=" +
                                      HexEncodeText(ico) + "\n");
    TAppList list;
    ASSERT_EQ(ParseAppList(reply, &list), 0);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(list[0].icon);
    EXPECT_EQ(list[0].icon->size(), QSize(64, 64));
}

TEST(IconDensity, ProgramIconIsPaintedAtTheDevicePixelsAskedFor) {
    const QIcon icon = ProgramIcon();
    // The title bar's 16 and the tray's and menus' 22 to 48 logical pixels, at ratio 2.
    for (const int logical : {16, 22, 24, 32, 48}) {
        const QPixmap pixmap = icon.pixmap(QSize(logical, logical), 2.0);
        EXPECT_EQ(pixmap.size(), QSize(2 * logical, 2 * logical)) << logical;
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  ProgramIconImage(2 * logical))
            << logical << ": not the icon drawn at its own size";
    }
}

} // namespace
} // namespace jem

// The screen is scaled by 2 before the application starts, as a desktop set to 200 % does.
int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
