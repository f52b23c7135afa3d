// A web view without a page, for unit tests of code that drives a page.
//
// It records every script it is asked to evaluate and answers each with the script handler's text (empty
// without a handler). Tests play the page's side: inject navigations (callbacks), finish the load and
// report scroll states. Reports injected while an evaluation runs (from inside the script handler) are
// queued and handed over after it returns, as the real web view does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/web_view.h"

namespace web {

class ScriptableWebView final : public WebView {
 public:
  static std::shared_ptr<ScriptableWebView> create(const graphics::Rect& frame = {});
  explicit ScriptableWebView(const graphics::Rect& frame);

  void loadFile(const std::filesystem::path& file) override;
  void endEditing() override { ++endEditingCount_; }

  // --- The page's side ---
  // Answers each evaluated script; the returned text is the script's value.
  void setScriptHandler(std::function<std::string(const std::string& script)> handler) {
    scriptHandler_ = std::move(handler);
  }
  // A navigation of the page. Returns whether it was allowed, or nothing when it was queued and is
  // still undecided (injected during an evaluation).
  std::optional<bool> injectNavigation(const std::string& url, NavigationType type = NavigationType::Other);
  void finishLoad() { deliverLoadFinished(); }
  void reportScroll(graphics::Size contentSize, graphics::Point contentOffset) {
    deliverScrollReport(contentSize, contentOffset);
  }

  // --- What the application did ---
  const std::vector<std::string>& scripts() const { return scripts_; }
  void clearScripts() { scripts_.clear(); }
  const std::vector<std::filesystem::path>& loadedFiles() const { return loaded_; }
  // Each call of ScrollModel::setContentOffset, in order.
  const std::vector<graphics::Point>& scrolls() const { return scrolls_; }
  int endEditingCount() const { return endEditingCount_; }

 protected:
  std::string evaluate(std::string_view script) override;

 private:
  std::function<std::string(const std::string&)> scriptHandler_;
  std::vector<std::string> scripts_;
  std::vector<std::filesystem::path> loaded_;
  std::vector<graphics::Point> scrolls_;
  int endEditingCount_ = 0;
};

}  // namespace web
