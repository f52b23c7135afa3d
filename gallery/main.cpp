// varnelo-gallery FOLDER [FILTER]: draws every registered picture (gallery.h) into FOLDER as PNG files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/bar_look.h"
#include "gallery.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/render.h"

namespace gallery {
// A function-local static, so the Registration objects of the other files can add to it during
// static initialisation whatever order those files are initialised in.
std::vector<Picture>& registry() {
  static std::vector<Picture> pictures;
  return pictures;
}
}  // namespace gallery

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [FILTER]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string filter = argc > 2 ? argv[2] : "";
  std::filesystem::create_directories(folder);
  // The pictures show the screens as the application does, with its bar look.
  applyNavigationBarLook();
  auto& pictures = gallery::registry();
  // Sorted by name so the output order does not depend on the order in which files registered.
  std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  int failures = 0;
  for (const gallery::Picture& picture : pictures) {
    // An empty filter draws all; otherwise the filter must appear somewhere in the name.
    if (!filter.empty() && picture.name.find(filter) == std::string::npos) continue;
    // Each picture gets its own scratch folder, emptied before it is made and removed after it is
    // drawn.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("varnelo-gallery-" + picture.name);
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    ui::ViewPtr view = picture.make(gallery::Context{scratch});
    foundation::RunLoop::main().runUntilIdle();
    const std::filesystem::path file = folder / (picture.name + ".png");
    const bool written = view && ui::renderPng(*view, file);
    std::printf("%s %s\n", written ? "wrote" : "FAILED", file.c_str());
    failures += written ? 0 : 1;
    // The view is released and the run loop and queues drained before the scratch folder is
    // removed, so nothing still running uses its files.
    view.reset();
    foundation::RunLoop::main().runUntilIdle();
    foundation::dispatch::waitForAllQueues();
    std::filesystem::remove_all(scratch);
  }
  // Exit status 1 if any picture failed to render, 2 for a wrong command line.
  return failures == 0 ? 0 : 1;
}
