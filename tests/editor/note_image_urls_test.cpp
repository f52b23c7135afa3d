// Stored image URLs in note HTML: the file URL the page shows, and the rewrite to the image base URL on saving.
#include <gtest/gtest.h>

#include "editor/note_image_urls.h"

namespace {

const std::filesystem::path kFolder = "/home/学生 A&B/.local/share/varnelo/Caches/com.memo.default";
constexpr const char* kBase = "http://127.0.0.1:8700/images/";
constexpr const char* kKey = "202603/memo/0a1b.jpg";

TEST(NoteImageUrls, TheFileUrlEncodesEverythingButPlainPathCharacters) {
  EXPECT_EQ(noteImageFileURL("/a b/图/x_y-1.jpg"), "file:///a%20b/%E5%9B%BE/x_y-1.jpg");
}

TEST(NoteImageUrls, SavingRewritesTheStoreFolderInEveryFormItTakes) {
  const std::string plain = "file://" + kFolder.string() + "/";
  const std::string encoded = noteImageFileURL(kFolder) + "/";
  std::string lower = encoded;
  for (size_t i = 0; i + 2 < lower.size(); ++i) {
    if (lower[i] == '%') {
      lower[i + 1] = char(std::tolower(lower[i + 1]));
      lower[i + 2] = char(std::tolower(lower[i + 2]));
    }
  }
  std::string entity = plain;
  entity.replace(entity.find('&'), 1, "&amp;");
  const std::string expected = std::string("<img src=\"") + kBase + kKey + "\">";
  for (const std::string& prefix : {plain, encoded, lower, entity}) {
    EXPECT_EQ(replaceStoredImageURLs("<img src=\"" + prefix + kKey + "\">", kFolder, kBase), expected) << prefix;
  }
  // Two images and text around them.
  EXPECT_EQ(replaceStoredImageURLs("a" + plain + "k1 b " + encoded + "k2 c", kFolder, kBase),
            std::string("a") + kBase + "k1 b " + kBase + "k2 c");
}

TEST(NoteImageUrls, OtherFileUrlsStay) {
  const std::string cases[] = {
      "<video src=\"file:///tmp/abc.mov\"></video>",
      "<img src=\"file://" + kFolder.string() + "2/x.jpg\">",  // a sibling folder with a longer name
      "<img src=\"file://" + kFolder.parent_path().string() + "/x.jpg\">",
      "text about file:// without a path",
  };
  for (const std::string& html : cases) EXPECT_EQ(replaceStoredImageURLs(html, kFolder, kBase), html);
}

}  // namespace
