#include "Encoding.h"
#include "IniFile.h"
#include "TAppListItem.h"
#include "TempDir.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

namespace jem {
namespace {

std::string sampleIcon() {
    return test::readFile(test::sourceDir() / "peers/farmd/sample/apps/APP_WRITER.ico");
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string app(const std::string& section, const std::string& id, const std::string& ico = "",
                const std::string& fileTypes = "") {
    return "[" + section + "]\napp_id=" + id + "\nName=Name of " + id + "\nApp_Type_mode=1\ndescription=d" +
           id + "\nIco_Name=" + id + ".ico\nIco=" + ico + "\nAppOpenFileTypes=" + fileTypes + "\n";
}

TEST(ParseAppList, OnlyTheTopLevelGivesNoFolders) {
    IniFile reply = IniFile::fromText("[dirList]\nDIR0=top\n[top]\napplist=L\n[L]\na=A1\nb=A2\n" +
                                      app("A1", "one") + app("A2", "two"));
    TAppList list;
    ASSERT_EQ(ParseAppList(reply, &list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "one");
    EXPECT_EQ(list[1].id, "two");
    for (const auto& item : list) {
        EXPECT_FALSE(item->isFolder);
        EXPECT_EQ(item->parentId, "");
        EXPECT_EQ(item->appTypeMode, 1);
        EXPECT_EQ(item->name, "Name of " + item->id);
        EXPECT_EQ(item->description, "d" + item->id);
        EXPECT_EQ(item->iconName, item->id + ".ico");
        EXPECT_FALSE(item->icon.has_value()); // empty "Ico": no icon, the view shows the application picture
    }
}

TEST(ParseAppList, FoldersInOrderAndTheirApplicationsBelowThem) {
    IniFile reply =
        IniFile::fromText("[dirList]\ndir0=top\nDIR1=F1\nDIR2=F2\n"
                          "[top]\napplist=LT\n[F1]\nID=fold1\nName=First\nDesc=first folder\napplist=LS\n"
                          "[F2]\nID=fold2\nName=Second\napplist=LS\n"
                          "[LT]\nx=A0\n[LS]\nx=A1\ny=A2\n" +
                          app("A0", "zero") + app("A1", "one") + app("A2", "two"));
    TAppList list;
    ASSERT_EQ(ParseAppList(reply, &list), 0);
    // lower-case "dir0" is the top level too; both folders share one application list
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& item : list)
        got.emplace_back(item->parentId, (item->isFolder ? "folder " : "") + item->id);
    std::vector<std::pair<std::string, std::string>> want = {
        {"", "zero"},         {"", "folder fold1"}, {"fold1", "one"}, {"fold1", "two"},
        {"", "folder fold2"}, {"fold2", "one"},     {"fold2", "two"}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(list[1].name, "First");
    EXPECT_EQ(list[1].description, "first folder");
    EXPECT_NE(&list[2], &list[5]); // separate entries
}

TEST(ParseAppList, EveryLineCountsWhenListKeysRepeat) {
    // The keys of "dirList" and of application lists carry no meaning: a server may use one
    // key for every line, and each line still names its own section.
    IniFile reply = IniFile::fromText("[dirList]\nDIR0=top\nd=F1\nd=F2\n"
                                      "[top]\napplist=LT\n[F1]\nID=f1\napplist=LS\n[F2]\nID=f2\n"
                                      "[LT]\napp=A1\napp=A2\nAPP=A1\n[LS]\nx=A2\n" +
                                      app("A1", "one") + app("A2", "two"));
    TAppList list;
    ASSERT_EQ(ParseAppList(reply, &list), 0);
    std::vector<std::string> got;
    for (const auto& item : list)
        got.push_back(item->parentId + "/" + (item->isFolder ? "folder " : "") + item->id);
    EXPECT_EQ(got, (std::vector<std::string>{"/one", "/two", "/one", "/folder f1", "f1/two", "/folder f2"}));
}

// A reply can name one folder section on many lines and one application list from many
// folders: expanded line by line, a reply of a few kilobytes made millions of entries.
TEST(ParseAppList, AFolderListedTwiceIsOneFolderAndTheEntriesAreBounded) {
    std::string text = "[dirList]\n";
    for (int i = 0; i < 300; ++i)
        text += "d=Same\n";
    for (int i = 0; i < 400; ++i)
        text += "d=F" + std::to_string(i) + "\n";
    text += "[same]\nID=same\napplist=Small\n[Small]\nx=A1\n";
    for (int i = 0; i < 400; ++i)
        text += "[F" + std::to_string(i) + "]\nID=f" + std::to_string(i) + "\napplist=Big\n";
    text += "[Big]\n";
    for (int i = 0; i < 300; ++i)
        text += "x=A1\n";
    text += app("A1", "one"); // 400 folders sharing 300 lines: 120,400 entries if all were kept

    static std::vector<std::string> notes;
    notes.clear();
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString&) {
            if (context.category != nullptr && std::string(context.category) == "jem.catalogue")
                notes.emplace_back(context.category);
        });
    TAppList list;
    const int result = ParseAppList(IniFile::fromText(text), &list);
    qInstallMessageHandler(previous);

    ASSERT_EQ(result, 0);
    EXPECT_EQ(list.size(), kMaxCatalogueEntries);
    std::size_t sameFolders = 0;
    for (const auto& item : list)
        sameFolders += item->isFolder && item->id == "same";
    EXPECT_EQ(sameFolders, 1u);
    EXPECT_EQ(list[1].id, "one");
    EXPECT_EQ(list[1].parentId, "same");
    EXPECT_EQ(list[2].id, "f0"); // the next folder comes right after the one application
    EXPECT_EQ(notes.size(), 1u) << "the dropped entries are said once";
}

int gReaderWarnings = 0;

// A 22-byte icon whose directory claims 65280 frames: only the frames its bytes can hold are
// looked at (before, the reader seeked 130,000 times and took a second per icon).
TEST(ParseAppList, AnIconClaimingMoreFramesThanItsBytesHoldIsReadOnce) {
    const std::string claim = HexDecodeBytes("0000010000FF80010100000100200000000000000000");
    gReaderWarnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString&) { ++gReaderWarnings; });
    const QImage icon = DecodeIconFile(claim);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(icon.isNull());
    EXPECT_LT(gReaderWarnings, 10);
}

TEST(ParseAppList, IconsFromHexBytesAndBadBytesGiveAnEmptyIcon) {
    const std::string ico = sampleIcon();
    ASSERT_FALSE(ico.empty());
    IniFile reply = IniFile::fromText("[dirList]\nDIR0=top\n[top]\napplist=L\n[L]\na=A1\nb=A2\nc=A3\n" +
                                      app("A1", "good", hex(ico)) + app("A2", "bad", "00010203FFEE") +
                                      app("A3", "cut", hex(ico) + "ZZ"));
    TAppList list;
    ASSERT_EQ(ParseAppList(reply, &list), 0);
    ASSERT_EQ(list.size(), 3u);
    ASSERT_TRUE(list[0].icon.has_value());
    EXPECT_EQ(list[0].icon->width(), 32); // the frame that suits the 32-pixel view
    EXPECT_EQ(list[0].iconFile, ico);
    ASSERT_TRUE(list[1].icon.has_value());
    EXPECT_TRUE(list[1].icon->isNull());
    ASSERT_TRUE(list[2].icon.has_value());
    EXPECT_FALSE(list[2].icon->isNull()); // decoding stops at the first pair that is no hex
}

// The file types of the whole catalogue go to the registration once, each application's once.
TEST(ParseAppList, FileTypesGoToTheRegistrationOnceAndMissingSectionsReadEmpty) {
    IniFile reply = IniFile::fromText(
        "[dirList]\nDIR0=top\nDIR1=nowhere\nDIR2=again\n[top]\napplist=L\n[L]\na=A1\nb=A2\nc=A3\n"
        "[again]\nID=g\napplist=L2\n[L2]\na=A1\n" +
        app("A1", "one", "", "doc|odt") + app("A2", "two") + app("A3", "three", "", "xls"));
    std::vector<std::string> registered;
    TAppList list;
    ASSERT_EQ(ParseAppList(reply, &list, [&](const std::string& types) { registered.push_back(types); }), 0);
    EXPECT_EQ(registered, std::vector<std::string>{"doc|odt|xls"});
    ASSERT_EQ(list.size(), 6u);
    EXPECT_TRUE(list[3].isFolder);
    EXPECT_EQ(list[3].id, "");
    EXPECT_EQ(list[3].name, "");
}

// An application section is read in one pass over its lines: keys in any letter case, the
// first line of a key wins, quotes drop as readString drops them, and the type mode is
// decimal only. A section named in another letter case is the same section.
TEST(ParseAppList, ApplicationKeysIgnoreCaseAndTheFirstLineOfAKeyCounts) {
    IniFile reply =
        IniFile::fromText("[dirList]\nDIR0=top\n[top]\napplist=L\n[L]\na=Odd\nb=HEX\nc=odd\nd=Gone\n"
                          "[odd]\nAPP_ID=first\napp_id=second\nNAME=\"Quoted name\"\n"
                          "app_type_MODE= 7 \nDESCRIPTION=d\nico_name=i.ico\nappopenfiletypes=txt\n"
                          "[hex]\napp_id=h\nApp_Type_mode=0x10\n");
    std::vector<std::string> registered;
    TAppList list;
    ASSERT_EQ(ParseAppList(reply, &list, [&](const std::string& types) { registered.push_back(types); }), 0);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, "first");
    EXPECT_EQ(list[0].name, "Quoted name");
    EXPECT_EQ(list[0].appTypeMode, 7);
    EXPECT_EQ(list[0].description, "d");
    EXPECT_EQ(list[0].iconName, "i.ico");
    EXPECT_EQ(list[1].id, "h");
    EXPECT_EQ(list[1].appTypeMode, 0);
    EXPECT_EQ(list[2].id, "first"); // "odd" names the section of "Odd" again
    EXPECT_EQ(list[2].name, "Quoted name");
    EXPECT_EQ(list[3].id, ""); // a missing section reads empty
    EXPECT_EQ(registered, (std::vector<std::string>{"txt"}));
}

TEST(ParseAppList, RebuildReplacesTheEntriesAndNoListIsRefused) {
    TAppList list;
    ASSERT_EQ(ParseAppList(IniFile::fromText("[dirList]\nDIR1=F\n[F]\nID=f\n"), &list), 0);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(ParseAppList(IniFile::fromText("[dirList]\n"), &list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ParseAppList(IniFile::fromText(""), nullptr), -1);
}

} // namespace
} // namespace jem
