// The ten school subjects every set and note belongs to.
//
// A subject is stored twice: as a course id (decimal text chosen by the service) and as its Chinese name.
// Course ids come in three groups of ten, "5".."14", "15".."24" and "395".."404", each in catalogue order.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct CourseInfo {
  std::string_view name;
  std::array<std::string_view, 3> course_ids;  // one id of each group
  std::string_view color;                      // a colour text for UIColorUtil::colorWithHexString
  std::string_view header_image;               // top of a set's detail screen
  std::string_view set_image_normal;           // the set editor's subject button, not chosen
  std::string_view set_image_checked;          // the same button, chosen
  std::string_view cell_icon;                  // the subject's icon in lists: its name + "_cell"
};

// The catalogue in its fixed order: the plan, the filter and the set editor list subjects this way.
// The header image of "政治" is spelled "zhengzhi", its set button images "zhengshi".
inline constexpr std::array<CourseInfo, 10> kCourseCatalogue{{
    {"语文", {"5", "15", "395"}, "#23c2f5", "yuwen_back", "set_yuwen_normal", "set_yuwen_checked", "语文_cell"},
    {"数学", {"6", "16", "396"}, "#7ed321", "shuxue_back", "set_shuxue_normal", "set_shuxue_checked",
     "数学_cell"},
    {"英语", {"7", "17", "397"}, "#967eff", "yingyu_back", "set_yingyu_normal", "set_yingyu_checked",
     "英语_cell"},
    {"物理", {"8", "18", "398"}, "#fda411", "wuli_back", "set_wuli_normal", "set_wuli_checked", "物理_cell"},
    {"化学", {"9", "19", "399"}, "#f6d45c", "huaxue_back", "set_huaxue_normal", "set_huaxue_checked",
     "化学_cell"},
    {"生物", {"10", "20", "400"}, "#ff888b", "shengwu_back", "set_shengwu_normal", "set_shengwu_checked",
     "生物_cell"},
    {"历史", {"11", "21", "401"}, "#e97eff", "lishi_back", "set_lishi_normal", "set_lishi_checked",
     "历史_cell"},
    {"地理", {"12", "22", "402"}, "#50e3c2", "dili_back", "set_dili_normal", "set_dili_checked", "地理_cell"},
    {"政治", {"13", "23", "403"}, "#ff5252", "zhengzhi_back", "set_zhengshi_normal", "set_zhengshi_checked",
     "政治_cell"},
    {"其他", {"14", "24", "404"}, "#1abc87", "other_back", "set_other_normal", "set_other_checked",
     "其他_cell"},
}};

// The last subject; also the name of every id and text outside the catalogue.
inline constexpr std::string_view kOtherCourseName = "其他";
// "All subjects" heads the filters; it is no subject of the catalogue but has a colour of its own.
inline constexpr std::string_view kAllCoursesName = "全部";
inline constexpr std::string_view kAllCoursesColor = "#5495ce";

class CourseUtils {
 public:
  CourseUtils() = delete;

  // The name of the subject whose row holds `course_id` (compared exactly: " 6" and "06" match no row);
  // "其他" for any other text, the empty one included.
  static std::string courseid_to_courename(std::string_view course_id);
  // REQUIRES: main thread, a store set up. The subject name of the course id of the first set in the
  // store with `native_set_id` (of any user, deleted or not); "其他" when no set has it.
  static std::string native_set_id_to_courename(std::string_view native_set_id);
};
