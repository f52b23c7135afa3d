// The note editor screen end to end: the real editor page in WebKitGTK (offscreen, under the test run's X
// display), typing through the window's keyboard, a photo from the photo library uploaded to the
// in-process development service, saving, and the upload pass that sends the note.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "editor/add_memo_vc.h"
#include "editor/pv_image_cache.h"
#include "model/upload_image.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image.h"
#include "platform/net/request.h"
#include "platform/services/asset_library.h"
#include "platform/services/media_picker.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "platform/web/web_view.h"
#include "support/ui_driver.h"
#include "sync/sync_fixture.h"

namespace {

// Spins the main run loop until the condition holds or 30 seconds pass; the real page loads and
// answers asynchronously, so every wait in these tests goes through here and false means the time
// ran out.
bool runUntil(const std::function<bool()>& condition) {
  return foundation::RunLoop::main().runUntil(condition, std::chrono::seconds(30));
}

// Runs the editor on the real page against the sync fixture's development service, with a scripted
// media picker and a file-backed asset library installed for each test's lifetime.
class AddMemoPageTest : public synctest::SyncTest {
 protected:
  AddMemoPageTest() {
    // The saved notes are expected to point their images at this base URL, so setting it to the
    // development service makes the stored src match what the service holds.
    setenv("VARNELO_IMAGE_BASE_URL", server_.imageBaseUrl().c_str(), 1);
    picker_ = std::make_shared<services::ScriptedMediaPicker>();
    services::MediaPicker::install(picker_);
    services::AssetLibrary::install(std::make_shared<services::FileAssetLibrary>());
    window_ = ui::Window::create();
    window_->makeKeyAndVisible();
    root_ = std::make_shared<ui::ViewController>();
    window_->setRootViewController(root_);
  }

  ~AddMemoPageTest() override {
    // The window is released and the run loop drained while the picker, the asset library and the
    // environment variable are still in place, so work queued by the closing screen runs before
    // they go.
    window_.reset();
    runUntilIdle();
    services::MediaPicker::install(nullptr);
    services::AssetLibrary::install(nullptr);
    unsetenv("VARNELO_IMAGE_BASE_URL");
  }

  // Opens the screen as the openers do and waits for its page.
  void open(const std::function<void(AddMemoVC&)>& configure = {}) {
    editor_ = AddMemoVC::create();
    // The editor stores images in the fixture's image store and uploads to the development
    // service; configure runs after this and before presenting, so revise state set there is on
    // the screen when the page fills in.
    editor_->setImageStore(*images_);
    editor_->setUploadClient(net::UploadClient(server_.uploadUrl()));
    if (configure) configure(*editor_);
    AddMemoVC::presentFrom(*root_, editor_);
    // didFinishLoadingEditor turns true once the page has loaded; the tests below type into it and
    // would fail against a page still loading.
    ASSERT_TRUE(runUntil([&] { return editor_->didFinishLoadingEditor(); })) << "the page never got ready";
  }

  // Focuses a field of the page and types into it through the window's keyboard.
  void type(const KNEditorFieldPtr& field, const std::string& text) {
    field->focus();
    // The wait confirms that focusing the field made the web view the keyboard's first responder
    // before any key is sent through the window.
    ASSERT_TRUE(runUntil([&] { return window_->keyboard().firstResponderView() == editor_->editorView()->webView(); }))
        << "the focused field did not make the web view first responder";
    testsupport::UiDriver(window_).typeText(text);
  }

  std::shared_ptr<services::ScriptedMediaPicker> picker_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<AddMemoVC> editor_;
};

TEST_F(AddMemoPageTest, ANewNoteWithALibraryPhotoReachesTheService) {
  newSet("set-1", "代数");
  pass();  // the set is on the service
  open();
  EXPECT_EQ(editor_->editorView()->headLabel()->text(), "代数");
  type(editor_->editorView()->titleField(), "勾股定理");
  EXPECT_EQ(editor_->titleText(), "勾股定理");
  type(editor_->editorView()->contentField(), "直角三角形 a²+b²=c²");
  EXPECT_TRUE(window_->keyboard().isShown());

  // A 750 x 500 photo from the library: shown 355 wide, uploaded, stored and recorded.
  const std::filesystem::path photo = dataFolder() / "photo.jpg";
  {
    // A flat-coloured 750 x 500 image encoded as JPEG at quality 0.9, written to a file that the
    // file asset library then serves to the picker.
    const auto bytes = graphics::encodeJpeg(*graphics::Image::filled(750, 500, graphics::Color{0.1, 0.6, 0.3, 1}), 0.9);
    std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  editor_->editorDidPressMedia();
  ASSERT_TRUE(picker_->isShowing());
  picker_->pick(photo);
  // Insertion is asynchronous: first the img tag appears in the body, then the upload record
  // appears in the store.
  ASSERT_TRUE(runUntil([&] { return editor_->bodyText().find("<img") != std::string::npos; }))
      << editor_->bodyText();
  ASSERT_TRUE(runUntil([&] { return !store::mainContext().findAll<UploadImage>().empty(); }));
  const auto record = store::mainContext().findAll<UploadImage>().front();
  const std::string key = record->image_name.value_or("");
  // The record is marked uploaded because the development service accepted the photo.
  EXPECT_TRUE(record->is_upload.get());
  const auto uploaded = server_.object(key);
  ASSERT_TRUE(uploaded) << "the photo reached the upload endpoint";
  const auto picture = graphics::decodeImage(std::span(reinterpret_cast<const uint8_t*>(uploaded->data()), uploaded->size()));
  ASSERT_TRUE(picture);
  // The service received the image already scaled to the shown width of 355, not the 750-pixel
  // original.
  EXPECT_EQ(picture->width(), 355);
  // The first width attribute in the body is the 355 one, so the inserted img tag carries the
  // shown width.
  EXPECT_EQ(editor_->bodyText().find("width=\"355\""), editor_->bodyText().find("width="));

  ui::Button& save = *editor_->rightBarButton();
  testsupport::UiDriver(window_).tap(save);
  runUntilIdle();
  EXPECT_EQ(root_->presentedViewController(), nullptr) << "saving closes the screen";
  const auto notes = store::mainContext().findAll<Memo>();
  ASSERT_EQ(notes.size(), 1u);
  const std::string content = notes[0]->content.value_or("");
  EXPECT_EQ(notes[0]->title, "勾股定理");
  EXPECT_NE(content.find("直角三角形 a²+b²=c²"), std::string::npos) << content;
  // The stored content refers to the photo by the image base URL from the environment followed by
  // the upload key, with no local file URL left.
  EXPECT_NE(content.find("src=\"" + server_.imageBaseUrl() + key + "\""), std::string::npos) << content;
  EXPECT_EQ(content.find("file://"), std::string::npos) << content;

  // The upload pass sends the saved note; the service then holds it under the account, in the set
  // whose native id is set-1.
  pass();
  const auto stored = server_.notes(account_.user_id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].title, "勾股定理");
  EXPECT_EQ(stored[0].content, content);
  EXPECT_EQ(stored[0].nativeSetId, "set-1");
  // After the pass the local note is marked uploaded.
  EXPECT_TRUE(store::mainContext().findAll<Memo>().front()->is_upload.get());
}

TEST_F(AddMemoPageTest, AChangedNoteKeepsItsReviewRecordOnTheService) {
  newSet("set-1", "代数");
  auto note = newNote("1773108000000", "set-1", "旧问题");
  // The note is reviewed once and sent, so the service holds one review before the change.
  review(*note, true);
  pass();
  const auto before = server_.notes(account_.user_id);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(before[0].reviewedTimes, 1);

  open([&](AddMemoVC& e) {
    e.setIsRevise(true);
    e.setReviseMemo(note);
    e.setCurrentMemoSet(set("set-1"));
  });
  EXPECT_EQ(editor_->titleText(), "旧问题") << "the note fills the page";
  editor_->setTitleText("新问题");
  // rightBarAction saves directly instead of tapping the button, which is enough for this test
  // since the keyboard plays no part.
  editor_->rightBarAction();
  runUntilIdle();
  pass();
  const auto after = server_.notes(account_.user_id);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].title, "新问题");
  EXPECT_EQ(after[0].reviewedTimes, 1);
  // A changed title must leave the plan's review count, the due time and the note's id on the
  // service as they were.
  EXPECT_EQ(after[0].planReviewedTimes, before[0].planReviewedTimes);
  EXPECT_EQ(after[0].dueTime, before[0].dueTime);
  EXPECT_EQ(after[0].memoId, before[0].memoId);
}

// Either bar button closes the keyboard with the screen: the page reports its focus-out only after the
// screen has left the window, too late to take the keyboard down.
TEST_F(AddMemoPageTest, LeavingTheScreenTakesItsKeyboardAlong) {
  newSet("set-1", "代数");
  // The first round leaves with the save button, the second with the back button; each opens and
  // types into a fresh editor.
  for (const bool save : {true, false}) {
    open();
    type(editor_->editorView()->titleField(), "问题");
    type(editor_->editorView()->contentField(), "答案");
    ASSERT_TRUE(window_->keyboard().isShown());
    testsupport::UiDriver(window_).tap(save ? *editor_->rightBarButton() : *editor_->leftBarButton());
    runUntilIdle();
    ASSERT_EQ(root_->presentedViewController(), nullptr) << (save ? "save" : "back");
    EXPECT_FALSE(window_->keyboard().isShown()) << (save ? "save" : "back");
    // No view is left as first responder after the screen has gone.
    EXPECT_EQ(window_->keyboard().firstResponderView(), nullptr) << (save ? "save" : "back");
  }
}

// Each editor starts on a page prepared while nobody waited, never on the page of the editor before it:
// none of that note's text, focus or reports.
TEST_F(AddMemoPageTest, EachEditorAfterTheFirstOpensOnAFreshPreparedPage) {
  newSet("set-1", "代数");
  std::shared_ptr<web::WebView> previous;
  for (int round = 0; round < 2; ++round) {
    // prepared() gives the page made ready in the background; on the first round there may be
    // none, and the editor is then not compared with it.
    const std::shared_ptr<web::WebView> prepared = web::WebView::prepared();
    if (round > 0) {
      ASSERT_TRUE(prepared) << "closing the editor prepared the next page";
      // A new page is expected each round, never the one the previous editor used.
      EXPECT_NE(prepared, previous);
      // The prepared page finishes loading on its own before open() is called, so the editor
      // starts on a page that is already loaded.
      ASSERT_TRUE(runUntil([&] { return prepared->preparedLoadFinished(); })) << "the prepared page never loaded";
    }
    int titleChanges = 0;
    open();
    if (prepared) {
      EXPECT_EQ(editor_->editorView()->webView(), prepared) << "round " << round;
    }
    auto delegate = editor_->delegate();
    // The delegate is copied, given a title callback, and set back, so the other callbacks stay as
    // they were.
    delegate.editorTitleDidChange = [&titleChanges](KNEditorViewController&) { ++titleChanges; };
    editor_->setDelegate(delegate);
    EXPECT_EQ(editor_->titleText(), "") << "round " << round;
    EXPECT_EQ(editor_->bodyText(), "") << "round " << round;
    // On the new page nothing has focus yet: the active element is the document body.
    EXPECT_EQ(editor_->editorView()->webView()->evaluateScript("document.activeElement === document.body"), "true");
    type(editor_->editorView()->titleField(), round == 0 ? "第一" : "第二");
    // The title callback firing shows the typed text reached this editor through its own page.
    ASSERT_TRUE(runUntil([&] { return titleChanges > 0; })) << "the typed text reached the editor";
    EXPECT_EQ(editor_->titleText(), round == 0 ? "第一" : "第二");
    // Kept so the next round can check that it gets a different page.
    previous = editor_->editorView()->webView();
    testsupport::UiDriver(window_).tap(*editor_->leftBarButton());
    runUntilIdle();
    ASSERT_EQ(root_->presentedViewController(), nullptr);
  }
}

}  // namespace
