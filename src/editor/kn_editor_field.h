// The native handle of one editable field of the editor page: each operation becomes a one-line script
// command for the page, of the form RTQEditor.getField("<id>").<operation>(...); only html() waits for
// the page's answer, the other commands are sent without waiting (the page runs them in order).
//
// Until the page reports its content loaded (handleDOMLoaded), the HTML, the placeholder text and the
// placeholder colour are kept and sent afterwards, in that order; reading the HTML gives the kept value.
// Every text is put into a command as an escaped string literal, so no text can run script in the page.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/color.h"
#include "platform/ui/view.h"

namespace web {
class WebView;
}

class KNEditorField {
 public:
  // `nodeId` is the field's id in the page ("rtq_field_title" or "rtq_field_content").
  KNEditorField(std::string nodeId, std::weak_ptr<web::WebView> webView);

  const std::string& nodeId() const { return nodeId_; }
  bool domLoaded() const { return domLoaded_; }

  // No text sends the empty text.
  void setHtml(const std::optional<std::string>& html);
  // The field's HTML; empty when the page answers nothing (undefined, null, no page).
  std::string html() const;
  void setPlaceholderText(const std::string& text);
  void setPlaceholderColor(graphics::Color color);
  void focus();
  void blur();
  void enableEditing();
  void disableEditing();
  void setRightToLeftTextEnabled(bool enabled);
  void setMultiline(bool multiline);
  // The page reported its content loaded: sends what was kept.
  void handleDOMLoaded();

  // The bar shown above the keyboard while this field has the focus.
  const ui::ViewPtr& inputAccessoryView() const { return inputAccessoryView_; }
  void setInputAccessoryView(ui::ViewPtr view) { inputAccessoryView_ = std::move(view); }

  // The colour as the page takes it: "#rrggbb", each component times 255, truncated.
  static std::string colorText(graphics::Color color);

 private:
  // The command of `operation`, sent without waiting.
  void send(const std::string& operation) const;

  std::string nodeId_;
  std::weak_ptr<web::WebView> webView_;
  bool domLoaded_ = false;
  std::optional<std::string> preloadedHTML_;
  std::optional<std::string> preloadedPlaceholderText_;
  std::optional<graphics::Color> preloadedPlaceholderColor_;
  ui::ViewPtr inputAccessoryView_;
};
