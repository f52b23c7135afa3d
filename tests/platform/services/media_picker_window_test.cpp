// The GTK photo chooser in a real window, answered as a user would. Its windows stand on the shared
// virtual display, so these cases take its lock: a window shown meanwhile would catch the pointer events
// another test sends there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

#include "platform/foundation/run_loop.h"
#include "platform/services/media_picker.h"
#include "support/environment_fixture.h"

namespace {

namespace fs = std::filesystem;

class GtkPickerTest : public testsupport::AppTest {
 protected:
  fs::path file(const std::string& name) const { return dataFolder() / name; }
};

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The GTK chooser, answered as a user would (needs the virtual display of the test run).
TEST_F(GtkPickerTest, GtkPickerGivesTheChosenFileOrNothing) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  writeBytes(file("photo.jpg"), "x");
  services::GtkMediaPicker picker;
  std::vector<std::optional<fs::path>> answers;
  auto record = [&](std::optional<fs::path> picked) { answers.push_back(std::move(picked)); };

  picker.present(services::PickerSource::PhotoLibrary, record);
  auto* dialog = static_cast<GtkWidget*>(picker.shownDialog());
  ASSERT_TRUE(dialog);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "照片图库");
  // A second request while the chooser is shown answers nothing.
  picker.present(services::PickerSource::Camera, record);
  runUntilIdle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0]);

  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), file("photo.jpg").c_str());
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] {
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    const bool selected = chosen && file("photo.jpg") == chosen;
    g_free(chosen);
    return selected;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  runUntilIdle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], file("photo.jpg"));
  EXPECT_FALSE(picker.shownDialog());

  picker.present(services::PickerSource::Camera, record);
  dialog = static_cast<GtkWidget*>(picker.shownDialog());
  ASSERT_TRUE(dialog);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "相机");
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  runUntilIdle();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_FALSE(answers[2]);
}


// A web view lives in a visible offscreen window of its own; the application prepares the editor's page
// at launch, before its window exists. The chooser must stand over the application's window: made
// transient for an offscreen window, GTK's X11 code takes that window for an X11 one ("invalid cast from
// 'GdkOffscreenWindow'") and the key that closed the chooser goes to a window whose focus widget is not
// realised.
TEST_F(GtkPickerTest, GtkPickerStandsOverTheApplicationWindowNotAnOffscreenOne) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkWidget* offscreen = gtk_offscreen_window_new();
  gtk_widget_show(offscreen);
  GtkWidget* application = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(application);
  services::GtkMediaPicker picker;
  picker.present(services::PickerSource::PhotoLibrary, [](std::optional<fs::path>) {});
  auto* dialog = static_cast<GtkWidget*>(picker.shownDialog());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(application));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  runUntilIdle();
  gtk_widget_destroy(offscreen);
  gtk_widget_destroy(application);
}

}  // namespace
