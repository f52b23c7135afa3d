#include "support/web_support.h"

#include <glib.h>

#include <fstream>

#include "platform/foundation/run_loop.h"

namespace testsupport {

bool runWebUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto& loop = foundation::RunLoop::main();
  while (true) {
    loop.runUntilIdle();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wait for the next GLib event, but not longer than a few milliseconds: the run loop may get work.
    bool woke = false;
    const guint timer = g_timeout_add(5, [](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &woke);
    g_main_context_iteration(nullptr, TRUE);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (!woke) g_source_remove(timer);
  }
}

std::filesystem::path writePage(const std::filesystem::path& folder, const std::string& name, const std::string& html) {
  const std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << html;
  return path;
}

}  // namespace testsupport
