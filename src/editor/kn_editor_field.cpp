/*
 * Drives one field of the editor page from native code. Each setter or action becomes a script
 * command built by command() and sent through the weak web view. If the view is gone, nothing is
 * sent. Before handleDOMLoaded, the HTML and the placeholder setters only store their values, and
 * html() returns the stored HTML.
 */
#include "editor/kn_editor_field.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/web/web_view.h"

KNEditorField::KNEditorField(std::string nodeId, std::weak_ptr<web::WebView> webView)
    : nodeId_(std::move(nodeId)), webView_(std::move(webView)) {}

namespace {

std::string command(const std::string& nodeId, const std::string& operation) {
  return "RTQEditor.getField(" + web::jsStringLiteral(nodeId) + ")." + operation + ";";
}

}  // namespace

void KNEditorField::send(const std::string& operation) const {
  if (std::shared_ptr<web::WebView> view = webView_.lock()) view->runScript(command(nodeId_, operation));
}

// Before load, a later call overwrites an earlier one, so only the last HTML is sent.
void KNEditorField::setHtml(const std::optional<std::string>& html) {
  if (!domLoaded_) {
    preloadedHTML_ = html;
    return;
  }
  send("setHTML(" + web::jsStringLiteral(html.value_or("")) + ")");
}

std::string KNEditorField::html() const {
  if (!domLoaded_) return preloadedHTML_.value_or("");
  std::shared_ptr<web::WebView> view = webView_.lock();
  return view ? view->evaluateScript(command(nodeId_, "getHTML()")) : std::string();
}

void KNEditorField::setPlaceholderText(const std::string& text) {
  if (!domLoaded_) {
    preloadedPlaceholderText_ = text;
    return;
  }
  send("setPlaceholderText(" + web::jsStringLiteral(text) + ")");
}

void KNEditorField::setPlaceholderColor(graphics::Color color) {
  if (!domLoaded_) {
    preloadedPlaceholderColor_ = color;
    return;
  }
  send("setPlaceholderColor(\"" + colorText(color) + "\")");
}

void KNEditorField::focus() { send("focus()"); }
void KNEditorField::blur() { send("blur()"); }
void KNEditorField::enableEditing() { send("enableEditing()"); }
void KNEditorField::disableEditing() { send("disableEditing()"); }

void KNEditorField::setRightToLeftTextEnabled(bool enabled) {
  send(std::string("enableRightToLeftText(") + (enabled ? "true" : "false") + ")");
}

void KNEditorField::setMultiline(bool multiline) {
  send(std::string("setMultiline(") + (multiline ? "true" : "false") + ")");
}

void KNEditorField::handleDOMLoaded() {
  // The flag is set first so that the setters called below send their values instead of storing
  // them again. std::exchange clears each stored value as it is taken.
  domLoaded_ = true;
  if (preloadedHTML_) {
    std::optional<std::string> html = std::exchange(preloadedHTML_, std::nullopt);
    setHtml(html);
  }
  if (preloadedPlaceholderText_) setPlaceholderText(*std::exchange(preloadedPlaceholderText_, std::nullopt));
  if (preloadedPlaceholderColor_) setPlaceholderColor(*std::exchange(preloadedPlaceholderColor_, std::nullopt));
}

std::string KNEditorField::colorText(graphics::Color color) {
  // The small allowance keeps a component made from an 8-bit value (135 / 255.0) from truncating one short.
  const auto component = [](double c) { return unsigned(std::clamp(c, 0.0, 1.0) * 255 + 1e-9); };
  char text[8];
  std::snprintf(text, sizeof text, "#%06x",
                (component(color.red) << 16) | (component(color.green) << 8) | component(color.blue));
  return text;
}
