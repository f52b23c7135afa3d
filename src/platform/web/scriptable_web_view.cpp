/*
 * Records loads, scroll requests and evaluated scripts instead of driving a page, and sends
 * injected navigations through the base view's report queue so that a test sees whether each one
 * was decided at once.
 */
#include "platform/web/scriptable_web_view.h"

namespace web {

std::shared_ptr<ScriptableWebView> ScriptableWebView::create(const graphics::Rect& frame) {
  return std::make_shared<ScriptableWebView>(frame);
}

ScriptableWebView::ScriptableWebView(const graphics::Rect& frame) : WebView(frame) {
  scrollView().setBackend({.scrollTo = [this](graphics::Point offset, bool) { scrolls_.push_back(offset); },
                           .applyInsets = {},
                           .applyBounces = {}});
}

void ScriptableWebView::loadFile(const std::filesystem::path& file) { loaded_.push_back(file); }

std::string ScriptableWebView::evaluate(std::string_view script) {
  scripts_.emplace_back(script);
  return scriptHandler_ ? scriptHandler_(scripts_.back()) : std::string();
}

std::optional<bool> ScriptableWebView::injectNavigation(const std::string& url, NavigationType type) {
  auto decision = std::make_shared<std::optional<bool>>();
  deliverNavigation(Navigation{url, type}, [decision](bool allow) { *decision = allow; });
  // Still empty when the report was queued during an evaluation; the shared holder stays valid for
  // the decision that arrives after this returns.
  return *decision;
}

}  // namespace web
