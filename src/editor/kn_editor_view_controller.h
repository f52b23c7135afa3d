// The screen controller of the rich-text editor: the editor view over its whole view, the toolbar that
// sits above the keyboard for both page fields, the editing state, the saved selection across
// disappearing and appearing, the fields' placeholders, the image buttons, the link dialog, and the
// editor view's reports passed on to its own delegate.
//
// Opening: construction (editing on unless mode 0) -> viewDidLoad (toolbar, editor view, the page starts
// loading) -> first viewWillAppear (startEditing: the flag only) -> the page reports its fields (set up
// here) -> the page reports ready (the fields become editable when editing, editorDidBeginEditing, then
// editorDidFinishLoadingDOM).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/kn_editor_toolbar.h"
#include "editor/kn_editor_view.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"

class KNEditorViewController;

// Every operation is optional: an empty one is not answered and nothing is sent for it.
struct KNEditorViewControllerDelegate {
  std::function<void(KNEditorViewController&)> editorDidBeginEditing;
  std::function<void(KNEditorViewController&)> editorDidEndEditing;
  std::function<void(KNEditorViewController&)> editorDidFinishLoadingDOM;
  std::function<void(KNEditorViewController&)> editorTitleDidChange;
  std::function<void(KNEditorViewController&)> editorTextDidChange;
  std::function<void(KNEditorViewController&)> editorDidPressMedia;
  std::function<void(KNEditorViewController&)> editorDidPressPicker;
  std::function<void(KNEditorViewController&, const KNEditorFieldPtr&)> editorViewController_fieldCreated;
  std::function<void(KNEditorViewController&, const std::optional<std::string>& imageId,
                     const std::optional<std::string>& url, const KNImageMeta& meta)>
      editorViewController_imageTapped_url_imageMeta;
  std::function<void(KNEditorViewController&, const std::optional<std::string>& videoId,
                     const std::optional<std::string>& url)>
      editorViewController_videoTapped_url;
  std::function<void(KNEditorViewController&, const std::optional<std::string>& imageId)>
      editorViewController_imageReplaced;
  std::function<void(KNEditorViewController&, const std::optional<std::string>& videoId)>
      editorViewController_videoReplaced;
  std::function<void(KNEditorViewController&, const std::optional<std::string>& videoId)>
      editorViewController_filmnestInfoRequest;
  std::function<void(KNEditorViewController&, const std::optional<std::string>& mediaId)>
      editorViewController_mediaRemoved;
  // The head strip was tapped.
  std::function<void()> headViewClick;
};

// The link dialog while it is shown: an alert with a URL field (0) and a link-name field (1).
struct KNLinkDialog {
  static constexpr int kTag = 92;
  bool updateMode = false;
  std::shared_ptr<ui::Alert> alert;
  std::string url() const { return alert->textFieldAtIndex(0)->text(); }
  std::string linkName() const { return alert->textFieldAtIndex(1)->text(); }
  // The first other button ("Insert" or "Update") is enabled only while the URL field is not empty.
  bool firstOtherButtonEnabled() const { return !url().empty(); }
};

class KNEditorViewController : public ui::ViewController {
 public:
  // Mode 0 opens without editing; any other mode edits.
  explicit KNEditorViewController(int mode = 1);
  ~KNEditorViewController() override;

  void setDelegate(KNEditorViewControllerDelegate delegate) { delegate_ = std::move(delegate); }
  const KNEditorViewControllerDelegate& delegate() const { return delegate_; }
  const std::shared_ptr<KNEditorView>& editorView() const { return editorView_; }
  const std::shared_ptr<KNEditorToolbarView>& toolbarView() const { return toolbarView_; }
  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { editing_ = editing; }
  bool didFinishLoadingEditor() const { return didFinishLoadingEditor_; }
  bool isFirstSetupComplete() const { return isFirstSetupComplete_; }

  std::string titleText() const;
  std::string bodyText() const;
  void setTitleText(const std::string& html);
  void setBodyText(const std::string& html);
  const std::string& titlePlaceholderText() const { return titlePlaceholderText_; }
  void setTitlePlaceholderText(const std::string& text);
  const std::string& bodyPlaceholderText() const { return bodyPlaceholderText_; }
  void setBodyPlaceholderText(const std::string& text);

  void startEditing();
  void blur();
  void enableEditing();

  // The link dialog: with no URL it inserts (the URL taken from the pasteboard when it holds one), with a
  // URL it updates. None while no dialog is shown.
  void showInsertLinkDialogWithLink_title(const std::optional<std::string>& url, const std::optional<std::string>& title);
  const std::optional<KNLinkDialog>& linkDialog() const { return linkDialog_; }
  void insertLink_title(const std::string& url, const std::string& title);
  void updateLink_title(const std::string& url, const std::string& title);
  void removeLink();

  // The URL the pasteboard offers for a new link: a URL item, else a text that makes a URL with a scheme
  // and a host (a text beginning with "www" gets "http://" first); none otherwise.
  static std::optional<std::string> pasteboardLinkURL();

  // --- Keyboard ---
  void keyboardDidShow();

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // When the screen went away (what holds it is no longer presented; a screen pushed or presented over
  // it only covers it), the next editor's page is prepared (KNEditorView::preparePage): this editor's
  // page never serves another.
  void viewDidDisappear(bool animated) override;

  // The editor view's reports (the controller answers each of these).
  virtual void editorTextDidChange();
  virtual void editorTitleDidChange();
  virtual void editorViewDidFinishLoadingDOM();
  virtual void editorView_fieldCreated(const KNEditorFieldPtr& field);
  virtual void editorView_fieldFocused(const KNEditorFieldPtr& field);
  virtual bool editorView_linkTapped_title(const std::optional<std::string>& url, const std::optional<std::string>& title);
  virtual void editorView_stylesForCurrentSelection(const std::vector<std::string>& styles);

 private:
  void createToolbarView();
  std::vector<RTQBarButtonItemPtr> itemsForToolbar();
  void buildTextViews();
  KNEditorViewDelegate editorViewDelegate();
  void linkDialogDismissed(int buttonIndex);

  KNEditorViewControllerDelegate delegate_;
  std::shared_ptr<KNEditorView> editorView_;
  std::shared_ptr<KNEditorToolbarView> toolbarView_;
  std::string titlePlaceholderText_;
  std::string bodyPlaceholderText_;
  bool editing_ = false;
  bool didFinishLoadingEditor_ = false;
  bool isFirstSetupComplete_ = false;
  std::optional<KNLinkDialog> linkDialog_;
  std::shared_ptr<ui::AlertDelegate> alertRelay_;
  foundation::ObserverToken keyboardObserver_;
};
