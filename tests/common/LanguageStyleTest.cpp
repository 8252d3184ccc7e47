#include "LanguageStyle.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <chrono>
#include <gtest/gtest.h>

using jem::TLanguageStyle;
using jem::test::ScopedEnv;
using jem::test::TempDir;

namespace {

const char* kResource = "[LanguageStyle]\n2052=Chinese\n1033=English\n1041=\n"
                        "[DefaultLanguage]\nLG=English\n"
                        "[Chinese]\nIniPath=lang/zh.ini\nImgPath=skin/zh/\n"
                        "[English]\nIniPath=lang/en.ini\nImgPath=skin/en/\n";

const char* kEnglish = "[TEXT]\nOKCAPTION=OK\n[font]\nName=DejaVu Sans\nsize=10\n"
                       "[IMAGE]\nImg1=banner.png\nImg2=missing.png\n"
                       "[Login]\nSingLogon=1\nBad=x\n[ImgCompress]\nCompressFlag=1\nOther=zz\n";

class LanguageStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("Resource.ini", kResource);
        dir.write("lang/en.ini", kEnglish);
        dir.write("lang/zh.ini", "[TEXT]\nOKCAPTION=确定\n[font]\nName=Noto Sans CJK SC\nsize=abc\n");
        dir.write("skin/en/banner.png", "png");
    }
    std::unique_ptr<TLanguageStyle> create(int id) {
        return TLanguageStyle::Create(dir / "Resource.ini", id, dir.path().string() + "/");
    }
    static void expectAllDefaults(const TLanguageStyle& style) {
        EXPECT_EQ(style.GetText("OKCAPTION"), "");
        EXPECT_EQ(style.GetFont("Name"), "");
        EXPECT_EQ(style.GetFont("size"), "");
        EXPECT_EQ(style.GetLoginValue("SingLogon"), 0);
        EXPECT_EQ(style.GetCompressValue("CompressFlag"), 1);
        EXPECT_EQ(style.GetImagePath("Img1"), "");
    }
    TempDir dir;
};

} // namespace

TEST_F(LanguageStyleTest, WindowsSeparatorsInResourcePathsWork) {
    dir.write("Resource.ini", "[DefaultLanguage]\nLG=English\n"
                              "[English]\nIniPath=lang\\en.ini\nImgPath=skin\\en\\\n");
    dir.write("lang/en.ini", "[TEXT]\nOKCAPTION=OK\n[IMAGE]\nImg1=sub\\banner.png\n");
    dir.write("skin/en/sub/banner.png", "png");
    auto style = create(1033);
    EXPECT_EQ(style->GetText("OKCAPTION"), "OK");
    EXPECT_EQ(style->GetImagePath("Img1"), (dir / "skin/en/sub/banner.png").string());
}

TEST_F(LanguageStyleTest, IdEntryWinsOverDefaultLanguage) {
    auto style = create(2052);
    EXPECT_EQ(style->GetLanguageName(), "Chinese");
    EXPECT_EQ(style->GetText("OKCAPTION"), "确定");
    EXPECT_EQ(style->pictureFolder(), "skin/zh/");
}

TEST_F(LanguageStyleTest, EmptyOrMissingEntryFallsBackToLG) {
    for (int id : {1041, 1031}) {
        auto style = create(id);
        EXPECT_EQ(style->GetLanguageName(), "English") << id;
        EXPECT_EQ(style->GetText("OKCAPTION"), "OK") << id;
    }
}

TEST_F(LanguageStyleTest, EveryLookupOfTheLanguageFile) {
    auto style = create(1033);
    EXPECT_EQ(style->GetText("OKCAPTION"), "OK");
    EXPECT_EQ(style->GetText("okcaption"), "OK"); // names ignore case
    EXPECT_EQ(style->GetText("Missing"), "");
    EXPECT_EQ(style->GetFont("Name"), "DejaVu Sans");
    EXPECT_EQ(style->GetFont("size"), "10");
    EXPECT_EQ(style->GetLoginValue("SingLogon"), 1);
    EXPECT_EQ(style->GetLoginValue("Bad"), 0);
    EXPECT_EQ(style->GetLoginValue("Missing"), 0);
    EXPECT_EQ(style->GetCompressValue("CompressFlag"), 1);
    EXPECT_EQ(style->GetCompressValue("Other"), 0);   // no number
    EXPECT_EQ(style->GetCompressValue("Missing"), 0); // section present, key absent
    EXPECT_EQ(style->GetImagePath("Img1"), (dir / "skin/en/banner.png").string());
    EXPECT_EQ(style->GetImagePath("Img2"), ""); // named file does not exist
    EXPECT_EQ(style->GetImagePath("Missing"), "");
}

TEST_F(LanguageStyleTest, SectionsMissingFromTheLanguageFile) {
    auto style = create(2052); // zh.ini has TEXT and font only
    EXPECT_EQ(style->GetLoginValue("SingLogon"), 0);
    EXPECT_EQ(style->GetCompressValue("CompressFlag"), 1);
    EXPECT_EQ(style->GetImagePath("Img1"), "");
}

TEST_F(LanguageStyleTest, NothingResolvesGivesDefaults) {
    dir.write("Resource.ini", "[LanguageStyle]\n2052=Chinese\n");
    expectAllDefaults(*create(1033));
    EXPECT_EQ(create(1033)->GetLanguageName(), "");
}

TEST_F(LanguageStyleTest, MissingResourceFileSectionOrLanguageFile) {
    std::filesystem::remove(dir / "Resource.ini");
    expectAllDefaults(*create(1033));

    // The name resolves but Resource.ini has no such section.
    dir.write("Resource.ini", "[DefaultLanguage]\nLG=French\n");
    auto style = create(1033);
    EXPECT_EQ(style->GetLanguageName(), "French");
    expectAllDefaults(*style);

    // The section names a language file that does not exist.
    dir.write("Resource.ini",
              "[DefaultLanguage]\nLG=English\n[English]\nIniPath=lang/none.ini\nImgPath=skin/en/\n");
    expectAllDefaults(*create(1033));
}

TEST_F(LanguageStyleTest, ChangesAreSeenByTheNextLookup) {
    auto style = create(1033);
    ASSERT_EQ(style->GetText("OKCAPTION"), "OK");
    // Replaced by rename (new inode), different length.
    auto next = dir.write("lang/en.new", "[TEXT]\nOKCAPTION=Fine\n");
    std::filesystem::rename(next, dir / "lang/en.ini");
    EXPECT_EQ(style->GetText("OKCAPTION"), "Fine");
    // Rewritten in place with the same length: the modification time tells.
    dir.write("lang/en.ini", "[TEXT]\nOKCAPTION=Good\n");
    auto path = dir / "lang/en.ini";
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    EXPECT_EQ(style->GetText("OKCAPTION"), "Good");
    // The language choice is fixed at creation, but Resource.ini is read anew.
    dir.write("Resource.ini", "[DefaultLanguage]\nLG=Other\n");
    EXPECT_EQ(style->GetLanguageName(), "Other");
    EXPECT_EQ(style->GetText("OKCAPTION"), "Good");
    std::filesystem::remove(dir / "lang/en.ini");
    EXPECT_EQ(style->GetText("OKCAPTION"), "");
}

TEST(LanguageId, LocaleNamesMapToWindowsIds) {
    struct Case {
        const char* locale;
        int id;
    } cases[] = {
        {"zh_CN.UTF-8", 2052},
        {"zh_TW.UTF-8", 1028},
        {"en_US.UTF-8", 1033},
        {"en_GB", 2057},
        {"de_DE.UTF-8@euro", 1031},
        {"fr_FR", 1036},
        {"ja_JP.eucJP", 1041},
        {"de_AT", 3079},
        {"zh_XX.UTF-8", 2052},
        {"fr", 1036},
        {"C", 1033},
        {"POSIX", 1033},
        {"C.UTF-8", 1033},
        {"", 1033},
        {"xx_YY", 1033},
        {"ZH_cn", 2052},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jem::LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(LanguageId, LcAllThenLcMessagesThenLang) {
    ScopedEnv env;
    env.set("LC_ALL", std::nullopt).set("LC_MESSAGES", std::nullopt).set("LANG", std::nullopt);
    EXPECT_EQ(jem::SystemDefaultLanguageId(), 1033);
    env.set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(jem::SystemDefaultLanguageId(), 1031);
    env.set("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(jem::SystemDefaultLanguageId(), 1041);
    env.set("LC_ALL", "");
    EXPECT_EQ(jem::SystemDefaultLanguageId(), 1041);
    env.set("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(jem::SystemDefaultLanguageId(), 2052);
}
