// The native side of the editor page: the set-chooser head strip above a web view that shows the page.
//
// It loads the page, sends it every editing command as a script, and takes the page's reports
// ("callback-..." navigations, see kn_editor_callback.h) to its delegate. The page reports, in this
// order: both fields ("callback-new-field", the fields exist from then on), then "callback-dom-loaded".
// A clicked link never loads; a navigation that is not a report (the page file itself) loads.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/kn_editor_field.h"
#include "platform/foundation/notification_center.h"
#include "editor/kn_image_meta.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace web {
class WebView;
struct Navigation;
}  // namespace web

class KNEditorView;
struct KNEditorCallback;
using KNEditorFieldPtr = std::shared_ptr<KNEditorField>;

// Every operation is optional: an empty one is not answered, and the view then does nothing for it.
struct KNEditorViewDelegate {
  std::function<void(KNEditorView&)> editorTextDidChange;
  std::function<void(KNEditorView&)> editorTitleDidChange;
  std::function<void(KNEditorView&)> editorViewDidFinishLoadingDOM;
  std::function<void(KNEditorView&)> editorViewDidFinishLoading;
  std::function<void(KNEditorView&, const KNEditorFieldPtr&)> editorView_fieldCreated;
  // None: the focus left every field.
  std::function<void(KNEditorView&, const KNEditorFieldPtr&)> editorView_fieldFocused;
  std::function<bool(KNEditorView&, const std::optional<std::string>& url, const std::optional<std::string>& title)>
      editorView_linkTapped_title;
  std::function<void(KNEditorView&, const std::optional<std::string>& imageId, const std::optional<std::string>& url,
                     const KNImageMeta& meta)>
      editorView_imageTapped_url_imageMeta;
  std::function<void(KNEditorView&, const std::optional<std::string>& videoId, const std::optional<std::string>& url)>
      editorView_videoTapped_url;
  std::function<void(KNEditorView&, const std::vector<std::string>& styles)> editorView_stylesForCurrentSelection;
  std::function<void(KNEditorView&, const std::optional<std::string>& imageId)> editorView_imageReplaced;
  std::function<void(KNEditorView&, const std::optional<std::string>& videoId)> editorView_videoReplaced;
  std::function<void(KNEditorView&, const std::optional<std::string>& videoId)> editorView_filmnestInfoRequest;
  std::function<void(KNEditorView&, const std::optional<std::string>& mediaId)> editorView_mediaRemoved;
  // The head strip was tapped.
  std::function<void()> editorHeadViewClick;
};

class KNEditorView : public ui::View {
 public:
  static constexpr const char* kTitleFieldId = "rtq_field_title";
  static constexpr const char* kContentFieldId = "rtq_field_content";

  // Builds the strip over the page prepared ahead (preparePage) when one is kept, else over a new web
  // view (web::makeWebView) that starts loading the page.
  static std::shared_ptr<KNEditorView> create(const graphics::Rect& frame);
  // The same over a given web view, which starts loading the page (tests pass a scriptable one).
  static std::shared_ptr<KNEditorView> create(const graphics::Rect& frame, std::shared_ptr<web::WebView> webView);
  // Has the page loaded ahead of need in a web view of its own (web::WebView::prepare), for the next
  // create(frame): opening the editor then costs no page process and no load, only the replay of the
  // page's reports (its fields, then ready), which reach the new editor view as a fresh page's would.
  // A prepared page never served another editor view, so each editor starts on a clean page. Does
  // nothing while one is kept. The application calls it at launch and whenever an editor went away.
  static void preparePage();
  KNEditorView(const graphics::Rect& frame, std::shared_ptr<web::WebView> webView);
  ~KNEditorView() override;

  void setDelegate(KNEditorViewDelegate delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<web::WebView>& webView() const { return webView_; }
  const KNEditorFieldPtr& titleField() const { return titleField_; }
  const KNEditorFieldPtr& contentField() const { return contentField_; }
  KNEditorFieldPtr focusedField() const { return focusedField_.lock(); }
  const std::shared_ptr<ui::Button>& headView() const { return headView_; }
  const std::shared_ptr<ui::Label>& headLabel() const { return headLabel_; }
  std::optional<double> caretYOffset() const { return caretYOffset_; }
  std::optional<double> lineHeight() const { return lineHeight_; }
  int64_t lastEditorHeight() const { return lastEditorHeight_; }

  // The question's and the answer's HTML (empty before the page reported the field).
  std::string title() const;
  std::string contents() const;
  void blur();
  void enableEditing();
  void disableEditing();
  void saveSelection();
  void restoreSelection();
  // Ends editing in the page: the keyboard goes down.
  void endEditing();
  void scrollToCaretAnimated(bool animated);
  // Has the page refresh its viewport, and asks it for the body's height, which becomes the content
  // size when the answer comes (after the call returned); `then` runs after that.
  void refreshVisibleViewportAndContentSize(std::function<void(KNEditorView&)> then = {});

  // --- Media and link commands ---
  void insertLocalImage_uniqueId_width_height(const std::string& url, const std::string& uniqueId, int width,
                                              int height);
  void removeImage(const std::string& uniqueId);
  void insertInProgressVideoWithID_usingPosterImage(const std::string& videoId, const std::string& posterUrl);
  void setProgress_onVideo(double progress, const std::string& videoId);
  void replaceLocalVideoWithID_forRemoteVideo_remotePoster_filmnest(const std::string& videoId,
                                                                     const std::string& videoUrl,
                                                                     const std::string& posterUrl,
                                                                     const std::optional<std::string>& filmnest);
  void unmarkVideoFailedUpload(const std::string& videoId);
  void removeVideo(const std::string& videoId);
  void setFilmnest_source_poster(const std::string& filmnestId, const std::string& source, const std::string& poster);
  // Both send the normalised URL, then tell the delegate editorTextDidChange.
  void insertLink_title(const std::string& url, const std::string& title);
  void updateLink_title(const std::string& url, const std::string& title);
  void removeLink();

  // A URL text without "://" gets "http://" in front; any other stays as it is.
  static std::string normalizeURL(const std::string& url);

  // --- The keyboard (its notifications reach these while the view is in a superview) ---
  // `endFrame` in window coordinates.
  void keyboardWillShow(const graphics::Rect& endFrame);
  void keyboardDidShow();
  void keyboardWillHide();

  // --- The page's side (the web view's handlers; public for the tests of the bridge) ---
  // Whether the navigation may load.
  bool shouldStartLoad(const web::Navigation& navigation);

 protected:
  void layoutSubviews() override;
  void didMoveToSuperview() override;

 private:
  // The view over `webView`; `loadPage`: it starts loading the page (a prepared page has loaded it).
  static std::shared_ptr<KNEditorView> make(const graphics::Rect& frame, std::shared_ptr<web::WebView> webView,
                                            bool loadPage);
  void buildHeadStrip();
  // Returns whether `url` was a report of the page (it is then handled).
  bool handleCallback(const std::string& url);
  void handleFocusIn(const KNEditorCallback& callback);
  void handleFocusOut(const KNEditorCallback& callback);
  void handleInput(const KNEditorCallback& callback);
  void handleLinkTap(const KNEditorCallback& callback);
  void handleImageTap(const KNEditorCallback& callback);
  void handleVideoTap(const KNEditorCallback& callback);
  void handleLog(const KNEditorCallback& callback);
  void handleLogError(const KNEditorCallback& callback);
  void handleNewField(const KNEditorCallback& callback);
  void handleSelectionChanged(const KNEditorCallback& callback);
  void handleSelectionStyle(const KNEditorCallback& callback);
  void handleDomLoaded(const KNEditorCallback& callback);
  void handleImageReplaced(const KNEditorCallback& callback);
  void handleVideoReplaced(const KNEditorCallback& callback);
  void handleVideoFullscreenStarted(const KNEditorCallback& callback);
  void handleVideoFullscreenEnded(const KNEditorCallback& callback);
  void handleFilmnestInfoRequest(const KNEditorCallback& callback);
  void handleMediaRemoved(const KNEditorCallback& callback);
  void useAccessoryOfFocusedField();
  void contentSizeChanged(graphics::Size size);
  void applyKeyboardInset(const graphics::Rect& endFrame);
  void run(const std::string& script);

  KNEditorViewDelegate delegate_;
  std::shared_ptr<web::WebView> webView_;
  ui::ViewPtr headStrip_;
  std::shared_ptr<ui::Button> headView_;
  std::shared_ptr<ui::Label> headLabel_;
  KNEditorFieldPtr titleField_;
  KNEditorFieldPtr contentField_;
  std::weak_ptr<KNEditorField> focusedField_;
  std::optional<double> caretYOffset_;
  std::optional<double> lineHeight_;
  int64_t lastEditorHeight_ = 0;
  std::optional<graphics::Rect> lastKeyboardFrame_;
  std::vector<foundation::ObserverToken> keyboardObservers_;
};
