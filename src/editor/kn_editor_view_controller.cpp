/*
 * Runs the editor screen: a root view that keeps one KNEditorView over its bounds, a toolbar set
 * as the keyboard accessory of the title and content fields, and a KNEditorViewDelegate whose
 * closures hold the controller weakly and pass the page's reports on to the controller's own
 * delegate. Three flags carry the editing state: editing_, didFinishLoadingEditor_ and
 * isFirstSetupComplete_. Before the page reports ready, startEditing only sets editing_, and the
 * ready report then applies it. The link dialog saves the page selection and ends editing when
 * shown. Its dismissal, relayed through LinkDialogRelay, restores that selection before the link
 * is inserted, updated or removed.
 */
#include "editor/kn_editor_view_controller.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/environment.h"
#include "platform/foundation/log.h"
#include "platform/services/pasteboard.h"
#include "platform/ui/keyboard.h"
#include "platform/web/web_view.h"

namespace {

using graphics::Color;
using graphics::Rect;

constexpr uint32_t kInsertImageOption = 0x800000;
constexpr int kImageItemTag = 15;
const Color kToolbarBorder = Color::fromRGBA8(200, 215, 225);
const Color kItemTint = Color::fromRGBA8(135, 166, 188);
const Color kSelectedItemTint = Color::fromRGBA8(0, 135, 190);
const Color kPlaceholderColor = Color::fromRGBA8(135, 166, 188);

// Whether `text` is a URL with a scheme and a host: "scheme://host...", the scheme a letter followed by
// letters, digits, "+", "-" or ".", the host not empty.
bool hasSchemeAndHost(const std::string& text) {
  const size_t colon = text.find("://");
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  const size_t hostStart = colon + 3;
  const size_t hostEnd = text.find_first_of("/?#", hostStart);
  std::string authority = text.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  const std::string host = authority.substr(0, authority.find(':'));
  return !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) { return std::isspace(c); });
}

// Forwards the link dialog's dismissal to its controller, while the controller lives.
class LinkDialogRelay final : public ui::AlertDelegate {
 public:
  explicit LinkDialogRelay(std::function<void(int)> dismissed) : dismissed_(std::move(dismissed)) {}
  // Each button press, including Cancel, reaches the controller's linkDialogDismissed with the
  // alert's button index.
  void alertView_clickedButtonAtIndex(ui::Alert&, int index) override { dismissed_(index); }
  // Gives the same answer as KNLinkDialog::firstOtherButtonEnabled: "Insert"/"Update" stays
  // disabled while the URL field is empty.
  std::optional<bool> alertViewShouldEnableFirstOtherButton(ui::Alert& alert) override {
    return !alert.textFieldAtIndex(0)->text().empty();
  }

 private:
  std::function<void(int)> dismissed_;
};

// The controller's view: keeps the editor view over its whole bounds whenever the view is resized (a
// navigation controller gives its screens their frames after loading them).
class EditorRootView final : public ui::View {
 public:
  using ui::View::View;
  void setFiller(std::weak_ptr<ui::View> filler) {
    filler_ = std::move(filler);
    setNeedsLayout();
  }

 protected:
  void layoutSubviews() override {
    // When the filler is gone the layout does nothing; holding it weakly leaves its ownership with
    // the controller.
    if (auto filler = filler_.lock()) filler->setFrame(bounds());
  }

 private:
  std::weak_ptr<ui::View> filler_;
};

}  // namespace

// Any non-zero mode starts with editing_ on; it only takes effect once the page has reported
// ready.
KNEditorViewController::KNEditorViewController(int mode) : editing_(mode != 0) {}

KNEditorViewController::~KNEditorViewController() = default;

// --- Loading and appearance ---------------------------------------------------------------------------

void KNEditorViewController::loadView() {
  // The root starts at the full main-screen size; a container that later gives the screen another
  // frame triggers EditorRootView's layout, which resizes the editor view.
  const foundation::ScreenSize screen = foundation::mainScreenSize();
  setView(std::make_shared<EditorRootView>(Rect(0, 0, screen.width, screen.height)));
}

void KNEditorViewController::viewDidLoad() {
  isFirstSetupComplete_ = false;
  didFinishLoadingEditor_ = false;
  view()->setBackgroundColor(Color::white());
  // The editor page draws with the installed Open Sans and DejaVu Serif families (see the page's style);
  // fontconfig already knows them, so nothing is registered here.
  createToolbarView();
  buildTextViews();
}

void KNEditorViewController::createToolbarView() {
  // The width is read from the root's bounds at this point, which is the screen width set in
  // loadView.
  toolbarView_ = KNEditorToolbarView::create(Rect(0, 0, view()->bounds().width(), KNEditorToolbarView::height()));
  std::weak_ptr<KNEditorViewController> weak =
      std::static_pointer_cast<KNEditorViewController>(shared_from_this());
  // The toolbar's HTML-source item is used to dismiss editing: it calls blur, which also tells the
  // delegate editorDidEndEditing.
  toolbarView_->setDelegate({.editorToolbarView_showHTMLSource = [weak](KNEditorToolbarView&, RTQBarButtonItem&) {
    if (auto self = weak.lock()) self->blur();
  }});
  toolbarView_->setToolbarBackgroundColor(Color::white());
  toolbarView_->setBorderColor(kToolbarBorder);
  toolbarView_->setItemTintColor(kItemTint);
  toolbarView_->setSelectedItemTintColor(kSelectedItemTint);
  toolbarView_->setItems(itemsForToolbar());
}

std::vector<RTQBarButtonItemPtr> KNEditorViewController::itemsForToolbar() {
  std::vector<RTQBarButtonItemPtr> items;
  // With no enabled toolbar items, the toolbar gets an empty item list.
  if (!toolbarView_->hasSomeEnabledToolbarItems()) return items;
  std::weak_ptr<KNEditorViewController> weak =
      std::static_pointer_cast<KNEditorViewController>(shared_from_this());
  // Builds one button action from a member of KNEditorViewControllerDelegate. It calls that member
  // only while the controller lives and the member is set, so a button press with no handler does
  // nothing.
  const auto sendToDelegate = [weak](auto member) {
    return [weak, member] {
      auto self = weak.lock();
      if (self && self->delegate_.*member) (self->delegate_.*member)(*self);
    };
  };
  items.push_back(toolbarView_->barButtonItemWithTag_htmlProperty_imageName_target_selector_accessibilityLabel(
      kImageItemTag, "image", "icon_format_picker", sendToDelegate(&KNEditorViewControllerDelegate::editorDidPressPicker),
      "Insert Image"));
  // The second image button shares the first one's tag and HTML property and differs only in icon
  // and delegate operation. It is added only when the toolbar allows this option bit.
  if (toolbarView_->canShowToolbarOption(kInsertImageOption)) {
    foundation::debugLog("功能---------------------1");
    items.push_back(toolbarView_->barButtonItemWithTag_htmlProperty_imageName_target_selector_accessibilityLabel(
        kImageItemTag, "image", "icon_format_media", sendToDelegate(&KNEditorViewControllerDelegate::editorDidPressMedia),
        "Insert Image"));
  }
  return items;
}

void KNEditorViewController::buildTextViews() {
  // The editor view is created once per controller. create(frame) takes over a prepared page when
  // one is kept, so opening can skip the page load.
  if (!editorView_) {
    editorView_ = KNEditorView::create(Rect(graphics::Point{}, view()->bounds().size));
    editorView_->setBackgroundColor(std::nullopt);
    editorView_->setDelegate(editorViewDelegate());
  }
  // These defaults replace any placeholder set before viewDidLoad. editorView_fieldCreated later
  // applies whatever these members hold when each field appears.
  titlePlaceholderText_ = "问题";
  bodyPlaceholderText_ = "答案";
  view()->addSubview(editorView_);
  // Makes the root keep the editor view over its whole bounds on every layout.
  if (auto* root = dynamic_cast<EditorRootView*>(view().get())) root->setFiller(editorView_);
}

KNEditorViewDelegate KNEditorViewController::editorViewDelegate() {
  std::weak_ptr<KNEditorViewController> weak =
      std::static_pointer_cast<KNEditorViewController>(shared_from_this());
  // Each report reaches this controller while it lives.
  const auto with = [weak](auto body) {
    // Each closure drops the view argument and reaches the controller only while it lives. When
    // the controller is gone it returns a value-initialised result: false for the link report,
    // nothing for the void reports.
    return [weak, body](KNEditorView&, auto&&... arguments) {
      if (auto self = weak.lock()) return body(*self, arguments...);
      return decltype(body(std::declval<KNEditorViewController&>(), arguments...))();
    };
  };
  using Self = KNEditorViewController;
  using Text = std::optional<std::string>;
  KNEditorViewDelegate d;
  d.editorTextDidChange = with([](Self& self) { self.editorTextDidChange(); });
  d.editorTitleDidChange = with([](Self& self) { self.editorTitleDidChange(); });
  d.editorViewDidFinishLoadingDOM = with([](Self& self) { self.editorViewDidFinishLoadingDOM(); });
  d.editorView_fieldCreated = with([](Self& self, const KNEditorFieldPtr& field) { self.editorView_fieldCreated(field); });
  d.editorView_fieldFocused = with([](Self& self, const KNEditorFieldPtr& field) { self.editorView_fieldFocused(field); });
  d.editorView_linkTapped_title =
      with([](Self& self, const Text& url, const Text& title) { return self.editorView_linkTapped_title(url, title); });
  d.editorView_imageTapped_url_imageMeta = with([](Self& self, const Text& id, const Text& url, const KNImageMeta& meta) {
    if (self.delegate_.editorViewController_imageTapped_url_imageMeta) {
      self.delegate_.editorViewController_imageTapped_url_imageMeta(self, id, url, meta);
    }
  });
  d.editorView_videoTapped_url = with([](Self& self, const Text& id, const Text& url) {
    if (self.delegate_.editorViewController_videoTapped_url) self.delegate_.editorViewController_videoTapped_url(self, id, url);
  });
  d.editorView_stylesForCurrentSelection =
      with([](Self& self, const std::vector<std::string>& styles) { self.editorView_stylesForCurrentSelection(styles); });
  d.editorView_imageReplaced = with([](Self& self, const Text& id) {
    if (self.delegate_.editorViewController_imageReplaced) self.delegate_.editorViewController_imageReplaced(self, id);
  });
  d.editorView_videoReplaced = with([](Self& self, const Text& id) {
    if (self.delegate_.editorViewController_videoReplaced) self.delegate_.editorViewController_videoReplaced(self, id);
  });
  d.editorView_filmnestInfoRequest = with([](Self& self, const Text& id) {
    if (self.delegate_.editorViewController_filmnestInfoRequest) {
      self.delegate_.editorViewController_filmnestInfoRequest(self, id);
    }
  });
  d.editorView_mediaRemoved = with([](Self& self, const Text& id) {
    if (self.delegate_.editorViewController_mediaRemoved) self.delegate_.editorViewController_mediaRemoved(self, id);
  });
  // Built without `with` because the head-strip report takes no view argument.
  d.editorHeadViewClick = [weak] {
    auto self = weak.lock();
    if (self && self->delegate_.headViewClick) self->delegate_.headViewClick();
  };
  return d;
}

void KNEditorViewController::viewWillAppear(bool) {
  std::weak_ptr<KNEditorViewController> weak =
      std::static_pointer_cast<KNEditorViewController>(shared_from_this());
  // Replacing the token drops the previous observation, so repeated appearances keep a single
  // observer; viewWillDisappear resets it.
  keyboardObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      ui::kKeyboardDidShowNotification, [weak](const foundation::Notification&) {
        if (auto self = weak.lock()) self->keyboardDidShow();
      });
  // startEditing runs only on the first appearance. Later appearances rely on the selection saved
  // in viewWillDisappear and restored in viewDidAppear.
  if (!isFirstSetupComplete_) {
    isFirstSetupComplete_ = true;
    if (editing_) startEditing();
  }
}

void KNEditorViewController::viewDidAppear(bool) {
  // Pairs with saveSelection in viewWillDisappear, so the caret returns where it was when the
  // screen was covered.
  if (isFirstSetupComplete_ && editing_) editorView_->restoreSelection();
}

void KNEditorViewController::viewWillDisappear(bool) {
  if (editing_) editorView_->saveSelection();
  keyboardObserver_.reset();
}

void KNEditorViewController::viewDidDisappear(bool) {
  std::shared_ptr<ui::ViewController> outermost = shared_from_this();
  while (std::shared_ptr<ui::ViewController> up = outermost->parent()) outermost = std::move(up);
  if (!outermost->presentingViewController()) KNEditorView::preparePage();
}

void KNEditorViewController::keyboardDidShow() {
  foundation::debugLog("键盘出来了－－－－－－－－－－－");
  // A keyboard shown by the page counts as editing. If the ready report comes later, it then
  // starts editing instead of disabling the fields.
  editing_ = true;
}

// --- Editing ------------------------------------------------------------------------------------------

std::string KNEditorViewController::titleText() const { return editorView_ ? editorView_->title() : std::string(); }
std::string KNEditorViewController::bodyText() const { return editorView_ ? editorView_->contents() : std::string(); }

void KNEditorViewController::setTitleText(const std::string& html) {
  // Before the page has reported its title field the HTML is not kept, so this has no effect.
  if (editorView_ && editorView_->titleField()) editorView_->titleField()->setHtml(html);
}

void KNEditorViewController::setBodyText(const std::string& html) {
  if (editorView_ && editorView_->contentField()) editorView_->contentField()->setHtml(html);
}

void KNEditorViewController::setTitlePlaceholderText(const std::string& text) {
  // Unchanged text returns early. New text is stored first, so a field the page reports later
  // still gets it in editorView_fieldCreated.
  if (text == titlePlaceholderText_) return;
  titlePlaceholderText_ = text;
  if (editorView_ && editorView_->titleField()) editorView_->titleField()->setPlaceholderText(text);
}

void KNEditorViewController::setBodyPlaceholderText(const std::string& text) {
  if (text == bodyPlaceholderText_) return;
  bodyPlaceholderText_ = text;
  if (editorView_ && editorView_->contentField()) editorView_->contentField()->setPlaceholderText(text);
}

void KNEditorViewController::startEditing() {
  editing_ = true;
  // Before the ready report only the flag is kept. editorViewDidFinishLoadingDOM calls back here,
  // so editorDidBeginEditing fires once the fields exist.
  if (!didFinishLoadingEditor_) return;
  enableEditing();
  if (delegate_.editorDidBeginEditing) delegate_.editorDidBeginEditing(*this);
}

void KNEditorViewController::enableEditing() {
  if (didFinishLoadingEditor_) editorView_->enableEditing();
}

void KNEditorViewController::blur() {
  // Clearing editing_ also decides a later ready report: with it off, that report disables the
  // fields.
  editing_ = false;
  editorView_->blur();
  if (delegate_.editorDidEndEditing) delegate_.editorDidEndEditing(*this);
}

// --- The editor view's reports ------------------------------------------------------------------------

void KNEditorViewController::editorTextDidChange() {
  if (delegate_.editorTextDidChange) delegate_.editorTextDidChange(*this);
}

void KNEditorViewController::editorTitleDidChange() {
  if (delegate_.editorTitleDidChange) delegate_.editorTitleDidChange(*this);
}

void KNEditorViewController::editorViewDidFinishLoadingDOM() {
  // Set before startEditing, which returns early while this flag is false.
  didFinishLoadingEditor_ = true;
  if (editing_) {
    startEditing();
  } else {
    editorView_->disableEditing();
  }
  if (delegate_.editorDidFinishLoadingDOM) delegate_.editorDidFinishLoadingDOM(*this);
}

void KNEditorViewController::editorView_fieldCreated(const KNEditorFieldPtr& field) {
  // Only the two page fields are configured; any other field reaches the delegate unchanged.
  if (field && (field == editorView_->titleField() || field == editorView_->contentField())) {
    const bool title = field == editorView_->titleField();
    field->setInputAccessoryView(toolbarView_);
    field->setRightToLeftTextEnabled(false);  // the application is laid out left to right
    // The title is single-line; the body accepts several lines.
    field->setMultiline(!title);
    if (title) {
      field->setPlaceholderColor(kPlaceholderColor);
      field->setPlaceholderText(titlePlaceholderText_);
    } else {
      field->setPlaceholderText(bodyPlaceholderText_);
      field->setPlaceholderColor(kPlaceholderColor);
    }
  }
  if (delegate_.editorViewController_fieldCreated) delegate_.editorViewController_fieldCreated(*this, field);
}

void KNEditorViewController::editorView_fieldFocused(const KNEditorFieldPtr&) {
  // Runs for any focus report, including the empty one sent when focus left every field, so the
  // toolbar items are enabled in both cases.
  toolbarView_->enableToolbarItems_shouldShowSourceButton(true, true);
}

bool KNEditorViewController::editorView_linkTapped_title(const std::optional<std::string>& url,
                                                          const std::optional<std::string>& title) {
  // Returning false means the controller did not take the tap. While editing it opens the dialog,
  // in update mode when the page gave a URL.
  if (!editing_) return false;
  showInsertLinkDialogWithLink_title(url, title);
  return true;
}

void KNEditorViewController::editorView_stylesForCurrentSelection(const std::vector<std::string>& styles) {
  toolbarView_->selectToolbarItemsForStyles(styles);
}

// --- Link dialog --------------------------------------------------------------------------------------

std::optional<std::string> KNEditorViewController::pasteboardLinkURL() {
  services::Pasteboard& pasteboard = services::Pasteboard::general();
  if (std::optional<std::string> url = pasteboard.url()) return url;
  std::optional<std::string> text = pasteboard.string();
  if (!text) return std::nullopt;
  std::string candidate = text->rfind("www", 0) == 0 ? KNEditorView::normalizeURL(*text) : *text;
  if (!hasSchemeAndHost(candidate)) return std::nullopt;
  return candidate;
}

void KNEditorViewController::showInsertLinkDialogWithLink_title(const std::optional<std::string>& url,
                                                                 const std::optional<std::string>& title) {
  KNLinkDialog dialog;
  dialog.updateMode = url.has_value();
  // The pasteboard is consulted only in insert mode; an updated link keeps its own URL.
  std::optional<std::string> urlText = url ? url : pasteboardLinkURL();
  const std::string name = dialog.updateMode ? "Update" : "Insert";
  std::vector<std::string> others{name};
  // Button indices are Cancel 0, Insert/Update 1, and Remove Link 2, which exists only in update
  // mode; linkDialogDismissed relies on this order.
  if (dialog.updateMode) others.push_back("Remove Link");
  dialog.alert = ui::Alert::create(name, "", std::string("Cancel"), others);
  dialog.alert->setTag(KNLinkDialog::kTag);
  // This style is used because it supplies two text fields. Secure entry is switched off on the
  // second one so the link name shows as typed.
  dialog.alert->setAlertViewStyle(ui::AlertStyle::LoginAndPasswordInput);
  const std::shared_ptr<ui::TextField> urlField = dialog.alert->textFieldAtIndex(0);
  urlField->setClearButtonMode(ui::TextFieldViewMode::Always);
  urlField->setPlaceholder("URL");
  if (urlText) urlField->setText(*urlText);
  const std::shared_ptr<ui::TextField> nameField = dialog.alert->textFieldAtIndex(1);
  nameField->setClearButtonMode(ui::TextFieldViewMode::Always);
  nameField->setPlaceholder("Link Name");
  nameField->setSecureTextEntry(false);
  if (title) nameField->setText(*title);
  std::weak_ptr<KNEditorViewController> weak =
      std::static_pointer_cast<KNEditorViewController>(shared_from_this());
  // The relay is kept in alertRelay_ so it stays alive while the alert is shown; a later dialog
  // replaces it.
  alertRelay_ = std::make_shared<LinkDialogRelay>([weak](int index) {
    if (auto self = weak.lock()) self->linkDialogDismissed(index);
  });
  dialog.alert->setDelegate(alertRelay_);
  // The selection is saved before editing ends and the keyboard goes down, so dismissal can put
  // the link where the caret was.
  editorView_->saveSelection();
  editorView_->endEditing();
  linkDialog_ = std::move(dialog);
  linkDialog_->alert->show();
}

void KNEditorViewController::linkDialogDismissed(int buttonIndex) {
  if (!linkDialog_) return;
  // The dialog is moved out and cleared first, so linkDialog() already reads none while the link
  // command runs.
  KNLinkDialog dialog = std::move(*linkDialog_);
  linkDialog_.reset();
  // The selection is restored before any link command, because insert, update and remove act on
  // the page's current selection.
  editorView_->restoreSelection();
  if (dialog.alert->tag() != KNLinkDialog::kTag) return;
  if (buttonIndex == 1) {
    const std::string url = dialog.url();
    if (url.empty()) return;  // the button is disabled while the URL field is empty
    const std::string name = dialog.linkName();
    const std::string text = name.empty() ? url : name;
    if (dialog.updateMode) {
      updateLink_title(url, text);
    } else {
      insertLink_title(url, text);
    }
  } else if (buttonIndex == 2) {
    removeLink();
  }
}

void KNEditorViewController::insertLink_title(const std::string& url, const std::string& title) {
  editorView_->insertLink_title(url, title);
}

void KNEditorViewController::updateLink_title(const std::string& url, const std::string& title) {
  editorView_->updateLink_title(url, title);
}

void KNEditorViewController::removeLink() { editorView_->removeLink(); }
