/*
 * Checks how course id texts map to subject names, the ten-row subject catalogue, and the two
 * colour lookups (by hex text and by subject name). The id test and the catalogue test check
 * courseid_to_courename from both sides: each catalogue row lists three ids, and each id must map
 * back to that row's name. Any id not in the catalogue falls back to the "other" name. The colour
 * tests compare against graphics::Color values built from 8-bit channels, and black is the result
 * for text that is not a valid six-digit colour.
 */
#include "plan/course_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>

#include "plan/ui_color_util.h"

namespace {

// Cases come from all three id groups (for example "6", "16" and "396" for one subject) and from
// just outside them ("4", "25", "394", "405"); "24" and "404" are real ids of the fallback subject
// itself. Matching is exact on the text, so " 6", "06", "6 " and the empty id all fall back.
TEST(CourseUtilsTest, CourseIdNamesItsSubjectInEveryGroup) {
  struct Case {
    const char* id;
    const char* name;
  };
  for (const Case& c : {Case{"5", "语文"}, Case{"6", "数学"}, Case{"16", "数学"}, Case{"396", "数学"},
                        Case{"13", "政治"}, Case{"403", "政治"}, Case{"24", "其他"}, Case{"404", "其他"},
                        Case{"4", "其他"}, Case{"25", "其他"}, Case{"394", "其他"}, Case{"405", "其他"},
                        Case{"", "其他"}, Case{" 6", "其他"}, Case{"06", "其他"}, Case{"6 ", "其他"}}) {
    // The streamed id names the failing case, because every case runs inside one test.
    EXPECT_EQ(CourseUtils::courseid_to_courename(c.id), c.name) << "id \"" << c.id << "\"";
  }
}

TEST(CourseUtilsTest, CatalogueHoldsTheTenSubjectsInOrderWithTheirIdsAndImageNames) {
  struct Row {
    const char* name;
    std::array<const char*, 3> ids;
    const char* header;
    const char* setNormal;
    const char* setChecked;
  };
  // Rows are listed in catalogue order, so the test also fixes each subject's index; each row's
  // three ids hold one id per group.
  const Row expected[] = {
      {"语文", {"5", "15", "395"}, "yuwen_back", "set_yuwen_normal", "set_yuwen_checked"},
      {"数学", {"6", "16", "396"}, "shuxue_back", "set_shuxue_normal", "set_shuxue_checked"},
      {"英语", {"7", "17", "397"}, "yingyu_back", "set_yingyu_normal", "set_yingyu_checked"},
      {"物理", {"8", "18", "398"}, "wuli_back", "set_wuli_normal", "set_wuli_checked"},
      {"化学", {"9", "19", "399"}, "huaxue_back", "set_huaxue_normal", "set_huaxue_checked"},
      {"生物", {"10", "20", "400"}, "shengwu_back", "set_shengwu_normal", "set_shengwu_checked"},
      {"历史", {"11", "21", "401"}, "lishi_back", "set_lishi_normal", "set_lishi_checked"},
      {"地理", {"12", "22", "402"}, "dili_back", "set_dili_normal", "set_dili_checked"},
      {"政治", {"13", "23", "403"}, "zhengzhi_back", "set_zhengshi_normal", "set_zhengshi_checked"},
      {"其他", {"14", "24", "404"}, "other_back", "set_other_normal", "set_other_checked"},
  };
  // ASSERT rather than EXPECT, so the indexed loop below never reads past the end of
  // kCourseCatalogue when the sizes differ.
  ASSERT_EQ(kCourseCatalogue.size(), std::size(expected));
  for (size_t row = 0; row < std::size(expected); ++row) {
    const Row& want = expected[row];
    const CourseInfo& course = kCourseCatalogue[row];
    // Tags every failure inside this row with the subject name.
    SCOPED_TRACE(want.name);
    EXPECT_EQ(course.name, want.name);
    for (size_t group = 0; group < 3; ++group) {
      EXPECT_EQ(course.course_ids[group], want.ids[group]);
      // Checks the reverse direction: each catalogued id must resolve to its own row's name, so an
      // id repeated in two rows would fail here.
      EXPECT_EQ(CourseUtils::courseid_to_courename(want.ids[group]), want.name);
    }
    EXPECT_EQ(course.header_image, want.header);
    EXPECT_EQ(course.set_image_normal, want.setNormal);
    EXPECT_EQ(course.set_image_checked, want.setChecked);
    // cell_icon is not in the expected table, because it is derived: the subject name followed by
    // "_cell".
    EXPECT_EQ(course.cell_icon, std::string(want.name) + "_cell");
  }
  EXPECT_EQ(kOtherCourseName, "其他");
}

// Builds expected colours from the same 8-bit channel values that the hex text spells out.
constexpr graphics::Color rgb(uint8_t r, uint8_t g, uint8_t b) { return graphics::Color::fromRGBA8(r, g, b); }

// The accepted form is optional surrounding blanks, then an optional "0x" or "0X", then an
// optional "#", then exactly six hex digits of either case. Since "#000000" also gives black, a
// black result alone does not show that the text was rejected.
TEST(UIColorUtilTest, ReadsSixHexDigitsWithOptionalPrefixesAndBlanks) {
  struct Case {
    const char* text;
    graphics::Color color;
  };
  const graphics::Color kBlack = graphics::Color::black();
  const graphics::Color kBlue = rgb(0x23, 0xc2, 0xf5);
  for (const Case& c : {
           Case{"#23c2f5", kBlue},
           Case{"23c2f5", kBlue},
           Case{"#23C2F5", kBlue},
           Case{"0x23c2f5", kBlue},
           Case{"0X23C2F5", kBlue},
           Case{"0X#23c2f5", kBlue},    // both prefixes, "0X" first
           Case{" \t#23c2f5\n", kBlue},  // blanks and line breaks at both ends
           Case{"#ffffff", graphics::Color::white()},
           Case{"#000000", kBlack},
           Case{"#abc", kBlack},      // three digits
           Case{"abcde", kBlack},     // five digits
           Case{"#abcd", kBlack},     // six characters only with the prefix
           Case{"0xabcd", kBlack},
           Case{"#23c2f5ff", kBlack},  // eight digits
           Case{"#23 2f5", kBlack},    // blank inside
           Case{"#0x23c2f5", kBlack},  // prefixes in the wrong order
           Case{"", kBlack},
           Case{"#gggggg", kBlack},  // not hexadecimal
       }) {
    EXPECT_EQ(UIColorUtil::colorWithHexString(c.text), c.color) << "text \"" << c.text << "\"";
  }
}

// Nine subjects plus the extra name "全部" each have their own colour; the fallback colour is shared
// by the "other" subject, unknown names and the empty name.
TEST(UIColorUtilTest, ColourOfEachSubjectAllSubjectsAndUnknownNames) {
  struct Case {
    const char* name;
    graphics::Color color;
  };
  const graphics::Color kOther = rgb(0x1a, 0xbc, 0x87);
  for (const Case& c : {Case{"语文", rgb(0x23, 0xc2, 0xf5)}, Case{"数学", rgb(0x7e, 0xd3, 0x21)},
                        Case{"英语", rgb(0x96, 0x7e, 0xff)}, Case{"物理", rgb(0xfd, 0xa4, 0x11)},
                        Case{"化学", rgb(0xf6, 0xd4, 0x5c)}, Case{"生物", rgb(0xff, 0x88, 0x8b)},
                        Case{"历史", rgb(0xe9, 0x7e, 0xff)}, Case{"地理", rgb(0x50, 0xe3, 0xc2)},
                        Case{"政治", rgb(0xff, 0x52, 0x52)}, Case{"其他", kOther},
                        Case{"全部", rgb(0x54, 0x95, 0xce)}, Case{"音乐", kOther}, Case{"", kOther}}) {
    EXPECT_EQ(UIColorUtil::colorwithCourseName(c.name), c.color) << "name \"" << c.name << "\"";
  }
}

}  // namespace
