// The note editor screen over a scripted page, against the in-process development service: opening,
// the set, saving new and changed notes, the camera through the cropper, library photos and videos,
// the media sheets, leaving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "editor/add_memo_vc.h"
#include "editor/note_image_urls.h"
#include "library/detail_vc.h"
#include "model/review_plain.h"
#include "model/user_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/request.h"
#include "platform/services/asset_library.h"
#include "platform/services/media_picker.h"
#include "platform/services/video_export.h"
#include "platform/store/store.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/image_cropper.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/toast.h"
#include "platform/ui/window.h"
#include "platform/web/scriptable_web_view.h"
#include "support/ui_driver.h"
#include "sets/creat_set_vc.h"
#include "sets/pop_view.h"
#include "sync/sync_fixture.h"

namespace {

using graphics::Rect;

// Script prefixes that the editor uses to reach the title and content fields; the scripted page
// matches getHTML calls against them.
const std::string kTitleField = R"(RTQEditor.getField("rtq_field_title").)";
const std::string kContentField = R"(RTQEditor.getField("rtq_field_content").)";

// Replaces the web view maker with a scriptable page that records every script and answers field
// reads from question_ and answer_. It also installs a scripted picker, asset library and video
// exporter, points TMPDIR into the data folder and counts NeedUpload_Notification posts. Tests set
// question_ and answer_ before saving to stand for what the user typed; the destructor removes
// every replacement after the window has gone and the run loop has drained.
class AddMemoTest : public synctest::SyncTest {
 protected:
  AddMemoTest() {
    web::setWebViewMaker([this](const Rect& frame) {
      page_ = web::ScriptableWebView::create(frame);
      // The page's fields hold what the test says the user wrote.
      page_->setScriptHandler([this](const std::string& script) {
        // Only getHTML on either field gets an answer; every other script receives an empty
        // string.
        if (script == kTitleField + "getHTML();") return question_;
        if (script == kContentField + "getHTML();") return answer_;
        return std::string();
      });
      return page_;
    });
    picker_ = std::make_shared<services::ScriptedMediaPicker>();
    services::MediaPicker::install(picker_);
    assets_ = std::make_shared<services::ScriptedAssetLibrary>();
    services::AssetLibrary::install(assets_);
    exporter_ = std::make_shared<services::ScriptedVideoExporter>();
    services::VideoExporter::install(exporter_);
    std::filesystem::create_directories(dataFolder() / "tmp");
    // Video exports and posters are written under TMPDIR, so pointing it into the data folder lets
    // the tests list exactly what was written.
    setenv("TMPDIR", (dataFolder() / "tmp").c_str(), 1);
    uploads_ = foundation::NotificationCenter::defaultCenter().addObserver(
        "NeedUpload_Notification", [this](const foundation::Notification&) { ++uploadPosts_; });
    window_ = ui::Window::create();
    window_->makeKeyAndVisible();
    root_ = std::make_shared<ui::ViewController>();
    window_->setRootViewController(root_);
    ui_ = testsupport::UiDriver(window_);
  }

  ~AddMemoTest() override {
    window_.reset();
    runUntilIdle();
    unsetenv("TMPDIR");
    web::setWebViewMaker({});
    services::MediaPicker::install(nullptr);
    services::AssetLibrary::install(nullptr);
    services::VideoExporter::install(nullptr);
  }

  // Presents the screen as the openers do and plays the page's loading.
  void open(const std::function<void(AddMemoVC&)>& configure = {}) {
    editor_ = AddMemoVC::create();
    editor_->setImageStore(*images_);
    editor_->setUploadClient(net::UploadClient(server_.uploadUrl()));
    if (configure) configure(*editor_);
    AddMemoVC::presentFrom(*root_, editor_);
    // The scripted page loads nothing by itself, so after presenting, the test injects the
    // navigations that announce the title field, the content field and the loaded document, then
    // drains the run loop.
    runUntilIdle();
    page_->injectNavigation("callback-new-field:id=rtq_field_title");
    page_->injectNavigation("callback-new-field:id=rtq_field_content");
    page_->injectNavigation("callback-dom-loaded:");
    runUntilIdle();
  }

  bool editorShown() const { return root_->presentedViewController() != nullptr; }
  std::shared_ptr<ui::NavigationController> navigation() const {
    return std::dynamic_pointer_cast<ui::NavigationController>(root_->presentedViewController());
  }
  // The set pop-up on screen, if any.
  std::shared_ptr<PopView> popup() const {
    // Null when no navigation controller is presented or its pop-up view is not a PopView.
    return navigation() ? std::dynamic_pointer_cast<PopView>(navigation()->popupView()) : nullptr;
  }
  // Lets animations (pop-up fades, pushes) end.
  void settle() { advance(std::chrono::seconds(1)); }
  std::vector<std::shared_ptr<Memo>> notes() { return store::mainContext().findAll<Memo>(); }

  std::vector<std::string> scriptsCalling(const std::string& function) const {
    std::vector<std::string> found;
    for (const auto& s : page_->scripts()) {
      // rfind from position 0 only tests for a prefix, so a script counts when it starts with the
      // call, for example RTQEditor.removeImage(.
      if (s.rfind("RTQEditor." + function + "(", 0) == 0) found.push_back(s);
    }
    return found;
  }

  // The arguments of an insertLocalImage_WithSize command: id, url, width, height.
  std::vector<std::string> insertedImage(size_t index = 0) const {
    const auto inserted = scriptsCalling("insertLocalImage_WithSize");
    // An index past the recorded calls gives an empty vector, so the size checks in the tests fail
    // rather than reading out of range.
    if (index >= inserted.size()) return {};
    // Captures id, url, width and height from ("id", "url","w","h"); the pattern has a space after
    // the first comma and none before the width.
    static const std::regex arguments(R"re(\("([^"]*)", "([^"]*)","(\d+)","(\d+)"\);)re");
    std::smatch match;
    if (!std::regex_search(inserted[index], match, arguments)) return {};
    return {match[1], match[2], match[3], match[4]};
  }

  std::shared_ptr<ui::ImageCropperController> cropper() const {
    return navigation() ? std::dynamic_pointer_cast<ui::ImageCropperController>(navigation()->topViewController())
                        : nullptr;
  }

  // A library photo of the given size, picked through the media button.
  void pickLibraryPhoto(int width, int height) {
    // The width in the file name gives photos of different sizes different paths.
    const std::filesystem::path file = dataFolder() / ("photo-" + std::to_string(width) + ".jpg");
    assets_->set(file, {services::Asset{services::AssetKind::Photo, file,
                                        graphics::Image::filled(width, height, graphics::Color{0.2, 0.5, 0.8, 1})},
                        ""});
    // The media button opens the picker; the test then picks the file and drains the run loop so
    // insertion and upload finish.
    editor_->editorDidPressMedia();
    ASSERT_TRUE(picker_->isShowing());
    picker_->pick(file);
    runUntilIdle();
  }

  std::shared_ptr<UploadImage> uploadRecord(const std::string& key) {
    return store::mainContext().findFirst<UploadImage>("image_name == %@", {key});
  }

  std::string question_;
  std::string answer_;
  std::shared_ptr<web::ScriptableWebView> page_;
  std::shared_ptr<services::ScriptedMediaPicker> picker_;
  std::shared_ptr<services::ScriptedAssetLibrary> assets_;
  std::shared_ptr<services::ScriptedVideoExporter> exporter_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<AddMemoVC> editor_;
  foundation::ObserverToken uploads_;
  int uploadPosts_ = 0;
  // Starts without a window and is replaced once the constructor has made one.
  testsupport::UiDriver ui_{nullptr};
};

// --- Opening and the set ------------------------------------------------------------------------------

TEST_F(AddMemoTest, ANewNoteOpensOnTheLastLiveSetOfTheUser) {
  newSet("s1", "代数");
  newSet("s2", "几何");
  auto deleted = newSet("s3", "已删除");
  // The deleted set is the last one made, so choosing s2 shows that deleted sets are skipped.
  deleted->isdelete = true;
  save();
  open();
  EXPECT_EQ(editor_->title(), "新增便签");
  EXPECT_EQ(editor_->currentMemoSet()->native_set_id, "s2");
  EXPECT_EQ(editor_->editorView()->headLabel()->text(), "几何");
  ASSERT_TRUE(editor_->leftBarButton() && editor_->rightBarButton());
  EXPECT_EQ(editor_->leftBarButton()->frame().size, (graphics::Size{22, 22}));
  EXPECT_EQ(editor_->navigationController()->leftBarView(), nullptr) << "the bar shows the screen's own items";
  EXPECT_EQ(editor_->view()->frame().y(), 64) << "the head strip starts below the navigation bar";
  // The editor view fills the screen's view exactly.
  EXPECT_EQ(editor_->editorView()->frame(), editor_->view()->bounds());
}

TEST_F(AddMemoTest, ChoosingASetThroughThePopupShowsItAndSavesTheNoteThere) {
  newSet("s1", "代数");
  auto other = newSet("s2", "英语语法");
  other->course_id = "17";
  save();
  open([&](AddMemoVC& e) { e.setCurrentMemoSet(set("s1")); });
  ui_.tap(*editor_->editorView()->headView());
  settle();
  ASSERT_TRUE(popup());
  // Row (0, 1) is the second set, s2; picking it closes the pop-up after the fade.
  ASSERT_TRUE(ui_.tapRow(*popup()->mainTable(), {0, 1}));
  settle();
  EXPECT_EQ(popup(), nullptr);
  EXPECT_EQ(editor_->currentMemoSet(), other);
  EXPECT_EQ(editor_->editorView()->headLabel()->text(), "英语语法");
  question_ = "<p>be 动词</p>";
  answer_ = "<p>am / is / are</p>";
  editor_->rightBarAction();
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0]->native_set_id, "s2");
  // The note takes its course from the chosen set: course id 17, saved with the name 英语, while the
  // default course id 16 of newSet is saved as 数学.
  EXPECT_EQ(notes()[0]->course_id, "17");
  EXPECT_EQ(notes()[0]->course_name, "英语");
}

// --- Saving ---------------------------------------------------------------------------------------------

TEST_F(AddMemoTest, AnEmptyQuestionOrAnswerIsRefusedWithAToast) {
  newSet("s1", "代数");
  open();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "<p>a</p>"}, {" \t ", "<p>a</p>"}, {"<p>q</p>", ""}, {"<p>q</p>", "\t"}};
  for (const auto& [question, answer] : cases) {
    question_ = question;
    answer_ = answer;
    editor_->rightBarAction();
    ASSERT_TRUE(ui::Toast::current()) << question << "|" << answer;
    EXPECT_EQ(ui::Toast::current()->text(), "标题或者答案不能为空！");
    EXPECT_TRUE(notes().empty());
    EXPECT_TRUE(editorShown());
  }
  EXPECT_EQ(uploadPosts_, 0);
}

TEST_F(AddMemoTest, ASaveWithoutAnySetIsRefusedAndOpensTheSetPopup) {
  open();
  EXPECT_EQ(editor_->currentMemoSet(), nullptr);
  question_ = "<p>q</p>";
  answer_ = "<p>a</p>";
  editor_->rightBarAction();
  ASSERT_TRUE(ui::Toast::current());
  EXPECT_EQ(ui::Toast::current()->text(), "请选择知识集");
  settle();
  ASSERT_TRUE(popup());
  // With no sets the pop-up's list has no rows, leaving the create button as the way forward.
  EXPECT_EQ(popup()->mainTable()->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(editorShown());
  EXPECT_EQ(uploadPosts_, 0);

  // "创建知识集" leads to the set editor; the set saved there receives the note.
  ASSERT_TRUE(ui_.tapText("创建知识集"));
  settle();
  auto setEditor = std::dynamic_pointer_cast<CreatSetVC>(navigation()->topViewController());
  ASSERT_TRUE(setEditor);
  ASSERT_TRUE(ui_.tapTextField("知识集标题"));
  ui_.typeText("新集");
  // Subject button 3 gives the new set the course that the saved note shows as 物理.
  ui_.tap(*setEditor->subjectButton(3));
  ui_.tap(*setEditor->rightButton());
  settle();
  // Saving the set pops back to the editor, which now shows and uses the new set.
  EXPECT_EQ(navigation()->topViewController(), editor_);
  ASSERT_TRUE(editor_->currentMemoSet());
  EXPECT_EQ(editor_->editorView()->headLabel()->text(), "新集");
  editor_->rightBarAction();
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0]->native_set_id, editor_->currentMemoSet()->native_set_id);
  EXPECT_EQ(notes()[0]->course_name, "物理");
}

TEST_F(AddMemoTest, SavingANewNoteStoresItForUploadAndCloses) {
  newSet("s1", "代数");
  open();
  question_ = "<p>二次方程</p>";
  answer_ = "<p>求根公式</p>";
  editor_->rightBarAction();
  ASSERT_EQ(notes().size(), 1u);
  const auto stored = notes();
  const Memo& memo = *stored[0];
  EXPECT_EQ(memo.title, "<p>二次方程</p>");
  EXPECT_EQ(memo.content, "<p>求根公式</p>");
  EXPECT_EQ(memo.native_set_id, "s1");
  EXPECT_EQ(memo.user_id, account_.user_id);
  EXPECT_EQ(memo.course_id, "16");
  EXPECT_EQ(memo.course_name, "数学");
  EXPECT_EQ(memo.plan_update_time, "2026-03-10");
  // The fixture's clock stands on one day: the plan update is that day and the new note falls due
  // the next.
  EXPECT_EQ(memo.due_time, "2026-03-11");
  EXPECT_EQ(memo.allow_review, "1");
  EXPECT_EQ(memo.reviewed_times, 0);
  EXPECT_EQ(memo.reviewed_times_in_plan, 0);
  EXPECT_FALSE(memo.is_upload.get());
  EXPECT_FALSE(memo.modify.get());
  EXPECT_EQ(memo.native_memo_id.get()->size(), 13u) << "epoch milliseconds";
  // create_time is the last edit time written out as a decimal string.
  EXPECT_EQ(memo.create_time, std::to_string(memo.last_edit_time.get()));
  // The flag is set when a new note is saved; the change test below expects it to stay unset.
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("kFirstAdd_HeadView"));
  EXPECT_EQ(uploadPosts_, 1);
  EXPECT_FALSE(editorShown());
}

TEST_F(AddMemoTest, NotesSavedWithinOneMillisecondGetDistinctRisingIds) {
  // The manual clock stands still: every save below falls in the same millisecond.
  newSet("s1", "代数");
  for (int i = 0; i < 3; ++i) {
    open();
    question_ = "<p>q" + std::to_string(i) + "</p>";
    answer_ = "<p>a</p>";
    editor_->rightBarAction();
  }
  const auto saved = notes();
  ASSERT_EQ(saved.size(), 3u);
  for (size_t i = 1; i < saved.size(); ++i) {
    // The ids must rise strictly even though the clock never moves, and each still has 13 digits,
    // so a taken millisecond is skipped rather than reused.
    EXPECT_LT(std::stoll(*saved[i - 1]->native_memo_id.get()), std::stoll(*saved[i]->native_memo_id.get()));
  }
  for (const auto& note : saved) EXPECT_EQ(note->native_memo_id.get()->size(), 13u) << "epoch milliseconds";
}

TEST_F(AddMemoTest, ChangingANoteKeepsItsReviewRecordAndMarksItModified) {
  newSet("s1", "代数");
  auto note = newNote("1700000000000", "s1", "<p>旧问题</p>");
  note->reviewed_times = 4;
  note->reviewed_times_in_plan = 2;
  note->forgotten_times = 1;
  note->due_time = "2026-03-20";
  note->is_upload = true;
  save();
  open([&](AddMemoVC& e) {
    e.setIsRevise(true);
    e.setReviseMemo(note);
    e.setCurrentMemoSet(set("s1"));
  });
  EXPECT_EQ(editor_->title(), "编辑便签");
  const auto& scripts = page_->scripts();
  const auto sent = [&](const std::string& script) {
    return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
  };
  EXPECT_TRUE(sent(kTitleField + "setHTML(" + web::jsStringLiteral("<p>旧问题</p>") + ");"));
  // The content is what newNote stored for the note, passed to the page as a JS string literal.
  EXPECT_TRUE(sent(kContentField + "setHTML(" + web::jsStringLiteral("<p>answer of <p>旧问题</p></p>") + ");"));
  question_ = "<p>新问题</p>";
  answer_ = "<p>新答案</p>";
  editor_->rightBarAction();
  ASSERT_EQ(notes().size(), 1u);
  const auto stored = notes();
  const Memo& memo = *stored[0];
  EXPECT_EQ(memo.title, "<p>新问题</p>");
  EXPECT_EQ(memo.content, "<p>新答案</p>");
  // A change marks the note modified and not uploaded, so the next upload pass sends it again,
  // while its review counts and due time stay untouched.
  EXPECT_TRUE(memo.modify.get());
  EXPECT_FALSE(memo.is_upload.get());
  EXPECT_EQ(memo.reviewed_times, 4);
  EXPECT_EQ(memo.reviewed_times_in_plan, 2);
  EXPECT_EQ(memo.forgotten_times, 1);
  EXPECT_EQ(memo.due_time, "2026-03-20");
  // A change does not set the first-add flag.
  EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey("kFirstAdd_HeadView"));
  EXPECT_EQ(uploadPosts_, 1);
  EXPECT_FALSE(editorShown());
}

TEST_F(AddMemoTest, AChangedNoteWithoutAGivenSetStaysInItsOwnSet) {
  newSet("s1", "代数");
  auto note = newNote("1700000000001", "s1", "<p>q</p>");
  newSet("s2", "后建的集");
  open([&](AddMemoVC& e) {
    e.setIsRevise(true);
    e.setReviseMemo(note);
  });
  // Without a set given, the changed note keeps its own set s1, even though s2 was made later and
  // a new note would take it.
  EXPECT_EQ(editor_->currentMemoSet()->native_set_id, "s1");
}

TEST_F(AddMemoTest, AChangeOfANoteDeletedMeanwhileWritesNothingAndStillCloses) {
  newSet("s1", "代数");
  auto note = newNote("1700000000002", "s1", "<p>q</p>");
  open([&](AddMemoVC& e) {
    e.setIsRevise(true);
    e.setReviseMemo(note);
  });
  // The note is deleted after the screen has opened; saving then leaves its title as it was, still
  // requests an upload and closes the screen.
  note->isdelete = true;
  save();
  question_ = "<p>changed</p>";
  answer_ = "<p>a</p>";
  editor_->rightBarAction();
  EXPECT_EQ(notes()[0]->title, "<p>q</p>");
  EXPECT_EQ(uploadPosts_, 1);
  EXPECT_FALSE(editorShown());
}

// --- Photos ---------------------------------------------------------------------------------------------

TEST_F(AddMemoTest, ALibraryPhotoIsUploadedStoredAndInsertedAtTheScreenWidthLessTwenty) {
  newSet("s1", "代数");
  open();
  pickLibraryPhoto(3000, 2000);
  const auto inserted = insertedImage();
  ASSERT_EQ(inserted.size(), 4u) << ::testing::PrintToString(page_->scripts());
  const std::string key = inserted[0];
  // Every key in these tests is expected to have 56 characters.
  EXPECT_EQ(key.size(), 56u);
  EXPECT_EQ(inserted[2], "355");
  // 3000 x 2000 scaled to the 355 width, which is 375 less twenty: 355 * 2000 / 3000 = 236.67,
  // rounded to 237.
  EXPECT_EQ(inserted[3], "237");
  const std::filesystem::path file = images_->defaultCachePathForKey(key);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  // The page shows the photo from its cached file through a local file URL.
  EXPECT_EQ(inserted[1], noteImageFileURL(file));
  ASSERT_TRUE(server_.object(key)) << "uploaded at once";
  ASSERT_TRUE(uploadRecord(key));
  EXPECT_TRUE(uploadRecord(key)->is_upload.get());

  // Saved, the note refers to the photo by the image base URL and its key.
  question_ = "<p>图</p>";
  answer_ = "<p><img src=\"" + noteImageFileURL(file) + "\" width=\"355\" height=\"237\"></p>";
  // On save, the local file URL in the answer is replaced by the image base URL plus the key;
  // width and height stay.
  editor_->rightBarAction();
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0]->content, "<p><img src=\"" + net::imageBaseUrl() + key + "\" width=\"355\" height=\"237\"></p>");
}

TEST_F(AddMemoTest, AFailedUploadIsRecordedForTheUploadPassAndThePhotoStillShows) {
  newSet("s1", "代数");
  // Every upload now answers with HTTP 500.
  server_.script(devserver::DevServer::kUploadPath, devserver::Fault::httpStatus(500));
  open();
  pickLibraryPhoto(400, 300);
  const auto inserted = insertedImage();
  ASSERT_EQ(inserted.size(), 4u);
  ASSERT_TRUE(uploadRecord(inserted[0]));
  // The record stays with is_upload false so that a later upload pass can send the photo.
  EXPECT_FALSE(uploadRecord(inserted[0])->is_upload.get());
}

TEST_F(AddMemoTest, LeavingWithoutSavingKeepsTheUploadedPhotoItsFileAndRecord) {
  newSet("s1", "代数");
  open();
  pickLibraryPhoto(400, 300);
  const std::string key = insertedImage().at(0);
  // Leaving without saving keeps the service copy, the cached file and the record of the photo.
  editor_->leftBarAction();
  runUntilIdle();
  EXPECT_FALSE(editorShown());
  EXPECT_FALSE(editor_->isEditing());
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(server_.object(key));
  EXPECT_TRUE(std::filesystem::is_regular_file(images_->defaultCachePathForKey(key)));
  EXPECT_TRUE(uploadRecord(key));
}

TEST_F(AddMemoTest, ACameraPhotoGoesThroughTheCropper) {
  newSet("s1", "代数");
  open();
  const std::filesystem::path capture = dataFolder() / "capture.jpg";
  assets_->set(capture, {services::Asset{services::AssetKind::Photo, capture,
                                         graphics::Image::filled(1000, 1000, graphics::Color{1, 0, 0, 1})},
                         ""});
  editor_->editorDidPressPicker();
  // The picker button asks for the camera alone.
  ASSERT_EQ(picker_->presented(), std::vector<services::PickerSource>{services::PickerSource::Camera});
  picker_->pick(capture);
  runUntilIdle();
  ASSERT_TRUE(cropper());
  EXPECT_EQ(cropper()->originalImage()->width(), 1000);
  cropper()->confirm();
  runUntilIdle();
  EXPECT_EQ(cropper(), nullptr) << "the cropper is popped";
  const auto inserted = insertedImage();
  ASSERT_EQ(inserted.size(), 4u);
  EXPECT_EQ(inserted[2], "355");
  // An 80 % square of a 1000 x 1000 photo is 800 x 800, and scaled to 355 wide it stays square.
  EXPECT_EQ(inserted[3], "355") << "the 80 % square crop, scaled";
}

TEST_F(AddMemoTest, CancellingTheCropperOrACaptureWithoutAPhotoInsertsNothing) {
  newSet("s1", "代数");
  open();
  const std::filesystem::path photo = dataFolder() / "capture.jpg";
  assets_->set(photo, {services::Asset{services::AssetKind::Photo, photo, graphics::Image::filled(50, 50, {})}, ""});
  // No asset is set for this path, so the cropper opens with no image to crop.
  const std::filesystem::path video = dataFolder() / "capture.mov";  // a recorded video: no photo
  // The photo is cancelled in the cropper and the empty capture is confirmed; neither may insert
  // an image or make an upload record.
  for (const auto& [file, confirm] : {std::pair{photo, false}, std::pair{video, true}}) {
    editor_->editorDidPressPicker();
    picker_->pick(file);
    runUntilIdle();
    ASSERT_TRUE(cropper()) << file;
    if (confirm) {
      EXPECT_EQ(cropper()->originalImage(), nullptr);
      cropper()->confirm();
    } else {
      cropper()->cancel();
    }
    runUntilIdle();
    EXPECT_EQ(cropper(), nullptr) << file;
  }
  EXPECT_TRUE(scriptsCalling("insertLocalImage_WithSize").empty());
  EXPECT_TRUE(store::mainContext().findAll<UploadImage>().empty());
  EXPECT_TRUE(editorShown());
}

TEST_F(AddMemoTest, ACancelledPickerOrAFailedLookupInsertsNothing) {
  open();
  editor_->editorDidPressMedia();
  picker_->cancel();
  runUntilIdle();
  editor_->editorDidPressMedia();
  // No asset is set for this file, so the lookup fails and nothing is inserted.
  picker_->pick(dataFolder() / "unknown.bin");
  runUntilIdle();
  EXPECT_TRUE(scriptsCalling("insertLocalImage_WithSize").empty());
  EXPECT_TRUE(scriptsCalling("insertInProgressVideoWithIDUsingPosterImage").empty());
}

TEST_F(AddMemoTest, TappingAnImageOffersStopUploadWhichRemovesItFromThePage) {
  open();
  // The id before the tilde is empty here, so no sheet opens; the next tap carries a
  // percent-encoded id that the sheet reports decoded, with slashes.
  page_->injectNavigation("callback-image-tap:id=~url=file%3A%2F%2F%2Fa.jpg");
  runUntilIdle();
  EXPECT_EQ(editor_->mediaSheet(), nullptr) << "an image without an id";
  page_->injectNavigation("callback-image-tap:id=202603%2Fmemo%2Fk.jpg~url=file%3A%2F%2F%2Fa.jpg");
  runUntilIdle();
  auto sheet = editor_->mediaSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->tag(), AddMemoVC::kImageSheetTag);
  ASSERT_EQ(sheet->numberOfButtons(), 2);
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "Stop Upload");
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "Cancel");
  EXPECT_EQ(editor_->selectedMediaID(), "202603/memo/k.jpg");
  // Choosing the destructive button sends one removeImage call with the decoded id.
  sheet->dismissWithClickedButtonIndex(sheet->destructiveButtonIndex());
  EXPECT_EQ(scriptsCalling("removeImage"), std::vector<std::string>{R"(RTQEditor.removeImage("202603/memo/k.jpg");)"});
}

// --- Videos ---------------------------------------------------------------------------------------------

TEST_F(AddMemoTest, ALibraryVideoShowsItsPosterExportsThenProgressesForTenSeconds) {
  open();
  const std::filesystem::path clip = dataFolder() / "clip.mp4";
  // A three-second video with a 320 x 180 poster image.
  assets_->set(clip, {services::Asset{services::AssetKind::Video, clip, graphics::Image::filled(320, 180, {}), 3.0}, ""});
  editor_->editorDidPressMedia();
  picker_->pick(clip);
  runUntilIdle();
  const auto inProgress = scriptsCalling("insertInProgressVideoWithIDUsingPosterImage");
  ASSERT_EQ(inProgress.size(), 1u);
  ASSERT_EQ(exporter_->requests().size(), 1u);
  const auto& request = exporter_->requests()[0];
  EXPECT_EQ(request.source, clip);
  EXPECT_EQ(request.destination.extension(), ".mov");
  EXPECT_EQ(request.destination.parent_path(), dataFolder() / "tmp");
  // The export's file name without its extension is the id the page uses for the video.
  const std::string videoID = request.destination.stem();
  EXPECT_NE(inProgress[0].find('"' + videoID + '"'), std::string::npos);
  // The poster was written to the temporary folder before the page got it.
  std::vector<std::filesystem::path> posters;
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder() / "tmp")) posters.push_back(entry.path());
  ASSERT_EQ(posters.size(), 1u);
  EXPECT_EQ(posters[0].extension(), ".jpg");
  EXPECT_TRUE(graphics::loadImageFile(posters[0]));
  EXPECT_TRUE(editor_->mediaAdded().empty()) << "no progress before the export completed";

  exporter_->complete(0);
  runUntilIdle();
  ASSERT_EQ(editor_->mediaAdded().count(videoID), 1u);
  // The progress timer ticks every 100 ms for ten seconds: 50 updates after 5 s, 100 after 10 s,
  // the last at 1.0, and the local video is replaced only after that.
  advance(std::chrono::milliseconds(5000));
  EXPECT_EQ(scriptsCalling("setProgressOnVideo").size(), 50u);
  EXPECT_TRUE(scriptsCalling("replaceLocalVideoWithRemoteVideo").empty());
  advance(std::chrono::milliseconds(5000));
  EXPECT_EQ(scriptsCalling("setProgressOnVideo").size(), 100u);
  EXPECT_EQ(scriptsCalling("setProgressOnVideo").back(),
            "RTQEditor.setProgressOnVideo(\"" + videoID + "\", 1.000000);");
  const auto replaced = scriptsCalling("replaceLocalVideoWithRemoteVideo");
  ASSERT_EQ(replaced.size(), 1u);
  const std::string source = noteImageFileURL(request.destination);
  const std::string poster = noteImageFileURL(posters[0]);
  // The replacement passes the id, the exported file's URL, the poster's URL and the id again.
  EXPECT_EQ(replaced[0], "RTQEditor.replaceLocalVideoWithRemoteVideo(" + web::jsStringLiteral(videoID) + ", " +
                             web::jsStringLiteral(source) + ", " + web::jsStringLiteral(poster) + ", " +
                             web::jsStringLiteral(videoID) + ");");
  // One more second adds no update, so the timer stopped at the replacement.
  advance(std::chrono::seconds(1));
  EXPECT_EQ(scriptsCalling("setProgressOnVideo").size(), 100u) << "the timer stopped";

  // The page asks for the links of a finished video, and a replaced report drops its progress.
  page_->clearScripts();
  page_->injectNavigation("callback-filmnest-info-request:id=" + videoID);
  // An unknown id gets no answer; only the finished video's links are sent back.
  page_->injectNavigation("callback-filmnest-info-request:id=unknown");
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{"RTQEditor.setFilmnestLinks(" + web::jsStringLiteral(videoID) +
                                                       ", " + web::jsStringLiteral(source) + ", " +
                                                       web::jsStringLiteral(poster) + ");"});
  page_->injectNavigation("callback-video-replaced:id=" + videoID);
  // The replaced report removes the video from mediaAdded.
  EXPECT_TRUE(editor_->mediaAdded().empty());
}

TEST_F(AddMemoTest, AFailedExportLeavesTheVideoWithoutProgress) {
  open();
  const std::filesystem::path clip = dataFolder() / "clip.mp4";
  assets_->set(clip, {services::Asset{services::AssetKind::Video, clip, graphics::Image::filled(32, 18, {}), 1.0}, ""});
  editor_->editorDidPressMedia();
  picker_->pick(clip);
  runUntilIdle();
  exporter_->fail(0, "disk full");
  runUntilIdle();
  // Eleven seconds would be enough for a running timer to finish, yet neither progress nor an
  // entry appears after the failed export.
  advance(std::chrono::seconds(11));
  EXPECT_TRUE(editor_->mediaAdded().empty());
  EXPECT_TRUE(scriptsCalling("setProgressOnVideo").empty());
}

TEST_F(AddMemoTest, AVideoSheetOffersStopWhileUploadingThenRemoveOrRetryOnceRemoved) {
  open();
  const std::filesystem::path clip = dataFolder() / "clip.mp4";
  assets_->set(clip, {services::Asset{services::AssetKind::Video, clip, graphics::Image::filled(32, 18, {}), 1.0}, ""});
  editor_->editorDidPressMedia();
  picker_->pick(clip);
  runUntilIdle();
  exporter_->complete(0);
  runUntilIdle();
  const std::string id = exporter_->requests()[0].destination.stem();

  page_->injectNavigation("callback-video-tap:id=" + id);
  auto sheet = editor_->mediaSheet();
  ASSERT_TRUE(sheet);
  // While the video is in progress its sheet is the uploading one, with Stop Upload first.
  EXPECT_EQ(sheet->tag(), AddMemoVC::kVideoUploadingSheetTag);
  EXPECT_EQ(sheet->numberOfButtons(), 2);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Stop Upload");
  sheet->dismissWithClickedButtonIndex(0);
  EXPECT_EQ(scriptsCalling("removeVideo").size(), 1u);

  page_->injectNavigation("callback-media-removed:id=" + id);
  // The page's removal report marks the video cancelled, which changes the sheet offered on the
  // next tap.
  EXPECT_TRUE(editor_->mediaAdded().at(id)->cancelled);
  page_->injectNavigation("callback-video-tap:id=" + id);
  sheet = editor_->mediaSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->tag(), AddMemoVC::kVideoStoppedSheetTag);
  ASSERT_EQ(sheet->numberOfButtons(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Remove Video");
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Retry Upload");
  EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");
  // Time passes before the retry; the retry resets the count to zero, so a full ten seconds are
  // needed afterwards.
  advance(std::chrono::seconds(3));
  sheet->dismissWithClickedButtonIndex(1);  // retry: from the start, over the same files
  EXPECT_EQ(scriptsCalling("unmarkVideoUploadFailed"),
            std::vector<std::string>{"RTQEditor.unmarkVideoUploadFailed(\"" + id + "\");"});
  EXPECT_FALSE(editor_->mediaAdded().at(id)->cancelled);
  EXPECT_EQ(editor_->mediaAdded().at(id)->completedUnitCount, 0);
  advance(std::chrono::seconds(10));
  EXPECT_EQ(scriptsCalling("replaceLocalVideoWithRemoteVideo").size(), 1u);
  // After the retry the cached links again point at the same exported file.
  EXPECT_EQ(editor_->filmnestCache().at(id).source, noteImageFileURL(exporter_->requests()[0].destination));
}

}  // namespace

namespace {

// The set's screen opens this editor for a new note of the set, or for a change of one of its notes.
TEST_F(AddMemoTest, TheSetScreenOpensTheEditorForANewNoteOrAChange) {
  auto algebra = newSet("s1", "代数");
  auto note = newNote("1700000000003", "s1", "<p>q</p>");
  const DetailScreens screens = DetailScreens::standard();
  // noteEditor with no note gives an editor for a new note in the set; given a note, it gives a
  // change of that note in the same set.
  auto fresh = std::dynamic_pointer_cast<AddMemoVC>(screens.noteEditor(algebra, nullptr));
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->isRevise());
  EXPECT_EQ(fresh->currentMemoSet(), algebra);
  auto change = std::dynamic_pointer_cast<AddMemoVC>(screens.noteEditor(algebra, note));
  ASSERT_TRUE(change);
  EXPECT_TRUE(change->isRevise());
  EXPECT_EQ(change->reviseMemo(), note);
  EXPECT_EQ(change->currentMemoSet(), algebra);
}

}  // namespace
