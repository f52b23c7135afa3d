/*
 * Checks an in-memory pasteboard that holds a single item, where a copied URL also reads back as
 * text and a copied string clears any earlier URL, and checks that general() goes to whatever
 * install() set last.
 */
#include "platform/services/pasteboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Pasteboard, EachCopyReplacesTheWholeItem) {
  services::MemoryPasteboard pasteboard;
  EXPECT_FALSE(pasteboard.url());
  EXPECT_FALSE(pasteboard.string());

  pasteboard.setUrl("http://example.com/a");
  EXPECT_EQ(pasteboard.url(), "http://example.com/a");
  EXPECT_EQ(pasteboard.string(), "http://example.com/a");

  pasteboard.setString("www.example.com");
  EXPECT_FALSE(pasteboard.url()) << "a copied text leaves no URL of an earlier copy behind";
  EXPECT_EQ(pasteboard.string(), "www.example.com");
}

TEST(Pasteboard, GeneralIsTheInstalledOne) {
  auto mine = std::make_shared<services::MemoryPasteboard>();
  services::Pasteboard::install(mine);
  services::Pasteboard::general().setString("x");
  EXPECT_EQ(mine->string(), "x");
  // Installing nullptr replaces mine, so general() no longer reads back its "x".
  services::Pasteboard::install(nullptr);
  EXPECT_FALSE(services::Pasteboard::general().string());
}

}  // namespace
