/*
 * Checks where installedResourcesFolder looks for a program's resources. Each test gets a fresh
 * prefix in the temp directory with an empty bin folder, and installEditorPage can add
 * share/varnelo/resources/editor/editor.html under it. The tests expect the resources folder for a
 * program in the prefix's bin once that page exists. They expect no result for a program in bin
 * without the page, for a program elsewhere in the prefix, or for an empty path.
 */
#include "app/install_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class InstallLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes apart; remove_all then clears
    // whatever an earlier run with the same id left behind.
    prefix_ = std::filesystem::temp_directory_path() / ("install-layout-" + std::to_string(::getpid()));
    std::filesystem::remove_all(prefix_);
    std::filesystem::create_directories(prefix_ / "bin");
  }
  void TearDown() override { std::filesystem::remove_all(prefix_); }

  void installEditorPage() {
    std::filesystem::create_directories(prefix_ / "share/varnelo/resources/editor");
    // The markup does not matter; the tests depend only on the file being there.
    std::ofstream(prefix_ / "share/varnelo/resources/editor/editor.html") << "<html></html>";
  }

  std::filesystem::path prefix_;
};

TEST_F(InstallLayoutTest, AnInstalledProgramFindsTheResourcesOfItsPrefix) {
  installEditorPage();
  EXPECT_EQ(installedResourcesFolder(prefix_ / "bin" / "varnelo"), prefix_ / "share/varnelo/resources");
}

TEST_F(InstallLayoutTest, AProgramOutsideAnInstalledPrefixKeepsTheDefault) {
  EXPECT_EQ(installedResourcesFolder(prefix_ / "bin" / "varnelo"), std::nullopt);  // no resources installed
  installEditorPage();
  // The page is installed by now, so this empty result comes from the program not sitting in the
  // prefix's bin.
  EXPECT_EQ(installedResourcesFolder(prefix_ / "src/app/varnelo"), std::nullopt);  // a build tree
  EXPECT_EQ(installedResourcesFolder({}), std::nullopt);                          // unknown program path
}

}  // namespace
