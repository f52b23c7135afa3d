// The note the benchmarks fill their sets with, as the editor writes one: "第<i>题：" and 300 Chinese
// characters in ten runs, bold, coloured and plain; with a 320 x 240 picture after the fifth run when
// `pictureUrl` is given (none: nothing is fetched).
#pragma once

#include <string>
#include <string_view>

namespace bench {

inline std::string typicalNote(int i, std::string_view pictureUrl = {}) {
  const std::string sentence = "光合作用是植物利用光能把二氧化碳和水合成有机物并释放氧气的过程";  // 30 characters
  std::string html = "<div>第" + std::to_string(i) + "题：";
  for (int run = 0; run < 10; ++run) {
    if (run % 3 == 0) html += "<b>" + sentence + "</b>";
    else if (run % 3 == 1) html += "<span style=\"color:#d0021b\">" + sentence + "</span>";
    else html += sentence;
    if (run == 4 && !pictureUrl.empty()) {
      html += "</div><div><img src=\"" + std::string(pictureUrl) + "\" width=\"320\" height=\"240\"></div><div>";
    }
  }
  return html + "</div>";
}

}  // namespace bench
