// The tour: a new user's first steps through the whole application. Each step checks the store and the
// service, not only the screen.
#include "tour.h"

#include <fstream>
#include <map>

#include "editor/lv_image_view.h"
#include "editor/pv_image_cache.h"
#include "library/search_vc.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/upload_image.h"
#include "platform/graphics/image.h"
#include "platform/net/request.h"

namespace {

using namespace std::chrono_literals;
using tourtest::Tour;

// A photo of the photo library: a 750 x 500 JPEG of coloured bands.
std::filesystem::path writePhoto(const std::filesystem::path& file) {
  const int width = 750, height = 500;
  std::vector<uint32_t> pixels(size_t(width) * height);
  const uint32_t bands[] = {0xff2e86c1, 0xfff1c40f, 0xff27ae60, 0xffc0392b};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = bands[(x / 60 + y / 90) % 4];
  }
  const auto bytes = graphics::encodeJpeg(*graphics::Image::fromPixels(width, height, std::move(pixels)), 0.9);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return file;
}

std::shared_ptr<User> loggedInUser() { return store::mainContext().findFirst<User>("isLogin == %@", {true}); }

TEST_F(Tour, FromTheIntroPagesToANewAccount) {
  const std::string email = "tour@example.com", password = "tour2026";
  devserver::DevServer& service = service_->server();

  ASSERT_NO_FATAL_FAILURE(passIntroPages());
  EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey("donGuide"));
  ASSERT_NO_FATAL_FAILURE(registerAccount(email, password));

  // The store holds the account the service made, with its plan and upload token.
  auto user = loggedInUser();
  ASSERT_TRUE(user) << "no logged-in user after registering";
  const auto userId = service.userIdForEmail(email);
  ASSERT_TRUE(userId) << "the service has no account for " << email;
  EXPECT_EQ(user->email, email);
  EXPECT_EQ(user->user_id, *userId);
  EXPECT_TRUE(user->upload_token.has_value());
  EXPECT_GT(store::mainContext().count<ReviewPlain>(), 0);
  EXPECT_EQ(service.receivedCount("/user/register"), 1);
}

TEST_F(Tour, ANewUsersSetNotesReviewsAndLibraryEntriesComeBackOnAnEmptyDataFolder) {
  const std::string email = "student@example.com", password = "study2026";
  devserver::DevServer& service = service_->server();
  ASSERT_NO_FATAL_FAILURE(passIntroPages());
  ASSERT_NO_FATAL_FAILURE(registerAccount(email, password));
  const std::string userId = service.userIdForEmail(email).value_or("");
  ASSERT_FALSE(userId.empty());
  store::Context& store = store::mainContext();

  // A set, made from the note editor's set strip; the upload pass creates it on the service.
  ASSERT_NO_FATAL_FAILURE(openNoteEditor());
  ASSERT_NO_FATAL_FAILURE(createSet("几何 geometry", 1));
  auto set = store.findFirst<MemoSet>("set_name == %@", {std::string("几何 geometry")});
  ASSERT_TRUE(set) << "the set editor stored no set";
  EXPECT_EQ(set->user_id, userId);
  EXPECT_EQ(set->course_id, "16");
  EXPECT_EQ(set->courese_name, "数学");
  const std::string setId = set->native_set_id.value_or("");
  ASSERT_TRUE(waitFor([&] { return set->isupload.get(); })) << "the set never reached the service";
  ASSERT_EQ(service.sets(userId).size(), 1u);
  EXPECT_EQ(service.sets(userId)[0].nativeSetId, setId);
  EXPECT_EQ(service.sets(userId)[0].setName, "几何 geometry");

  // Three notes: plain text, one with a photo from the library, one in Chinese typed through the input
  // method. Each is stored due tomorrow at the plan's start and reaches the service.
  const std::filesystem::path photo = writePhoto(dataFolder() / "triangle.jpg");
  const std::vector<NoteDraft> drafts = {
      {"pythagoras", "a^2 + b^2 = c^2", std::nullopt},
      {"right triangle", "sides 3, 4 and 5", photo},
      {"勾股定理", "直角三角形两直角边的平方和等于斜边的平方", std::nullopt},
  };
  ASSERT_NO_FATAL_FAILURE(writeNote(drafts[0]));  // the editor the set was made in
  for (size_t i = 1; i < drafts.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(openNoteEditor());
    ASSERT_NO_FATAL_FAILURE(writeNote(drafts[i]));
  }
  ASSERT_TRUE(waitFor([&] { return service.noteCount(userId) == 3; })) << service.noteCount(userId);
  std::map<std::string, std::shared_ptr<Memo>> notes;  // by question
  for (const NoteDraft& draft : drafts) {
    auto note = store.findFirst<Memo>("title == %@", {draft.question});
    ASSERT_TRUE(note) << "no note " << draft.question;
    EXPECT_NE(note->content.value_or("").find(draft.answer), std::string::npos) << note->content.value_or("");
    EXPECT_EQ(note->native_set_id, setId);
    EXPECT_EQ(note->allow_review, "1");
    EXPECT_EQ(note->reviewed_times_in_plan.get(), 0);
    EXPECT_EQ(note->due_time, "2026-03-11");
    ASSERT_TRUE(waitFor([&] { return note->is_upload.get(); })) << draft.question << " never reached the service";
    const auto stored = service.note(note->memo_id.value_or(""));
    ASSERT_TRUE(stored) << draft.question;
    EXPECT_EQ(stored->title, draft.question);
    EXPECT_EQ(stored->content, note->content.value_or(""));
    EXPECT_EQ(stored->nativeSetId, setId);
    notes[draft.question] = note;
  }
  // The photo: uploaded under its key, and the note refers to it on the image service.
  const auto images = store.findAll<UploadImage>();
  ASSERT_EQ(images.size(), 1u);
  const std::string photoKey = images[0]->image_name.value_or("");
  EXPECT_TRUE(images[0]->is_upload.get());
  EXPECT_TRUE(service.object(photoKey)) << "the photo never reached the upload endpoint";
  EXPECT_NE(notes["right triangle"]->content.value_or("").find(net::imageBaseUrl() + photoKey), std::string::npos)
      << notes["right triangle"]->content.value_or("");

  // The next morning the three notes are due: a review of the subject from the home screen's head, by
  // drags and by buttons. The forgotten note comes back at the end and is remembered then, as not due.
  ASSERT_NO_FATAL_FAILURE(comeBackAfter(24h));
  const auto answered = reviewFromHome("数学", {Answer::SwipeRemembered, Answer::SwipeForgotten,
                                                Answer::ButtonRemembered, Answer::ButtonRemembered});
  ASSERT_EQ(answered.size(), 4u);
  EXPECT_EQ(answered[3], answered[1]) << "the forgotten note did not come back last";
  EXPECT_TRUE(ui_->isShowing("3/3")) << "the result panel does not count three of three";
  EXPECT_TRUE(ui_->isShowing("复习前掌握度0%  复习后掌握度 22%") || ui_->isShowing("复习后掌握度 22%"));
  struct Expected {
    int64_t step, reviewed, forgotten;
    std::string due;
  };
  const std::map<std::string, Expected> afterReview = {
      {answered[0], {1, 1, 0, "2026-03-14"}},
      {answered[1], {0, 2, 1, "2026-03-12"}},
      {answered[2], {1, 1, 0, "2026-03-14"}},
  };
  for (const auto& [question, expected] : afterReview) {
    const auto& note = notes[question];
    EXPECT_EQ(note->reviewed_times_in_plan.get(), expected.step) << question;
    EXPECT_EQ(note->reviewed_times.get(), expected.reviewed) << question;
    EXPECT_EQ(note->forgotten_times.get(), expected.forgotten) << question;
    EXPECT_EQ(note->due_time, expected.due) << question;
    EXPECT_EQ(note->review_result, "1") << question;
    EXPECT_EQ(note->review_mode, "plane") << question;
    EXPECT_EQ(note->fistswitchtoleft, "20260311") << question;
  }
  // Leaving the review sends the answers.
  ASSERT_NO_FATAL_FAILURE(leaveReview());
  for (const auto& [question, expected] : afterReview) {
    ASSERT_TRUE(waitFor([&] { return notes[question]->is_upload.get(); })) << question << "'s answers never left";
    const auto stored = service.note(notes[question]->memo_id.value_or(""));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->planReviewedTimes, expected.step) << question;
    EXPECT_EQ(stored->reviewedTimes, expected.reviewed) << question;
    EXPECT_EQ(stored->forgottenTimes, expected.forgotten) << question;
    EXPECT_EQ(stored->dueTime, expected.due) << question;
  }

  // A plan limit: the subject's daily limit is stored for the next day's list.
  ASSERT_NO_FATAL_FAILURE(changePlanLimit("数学", 60));
  const auto plan = store.findFirst<ReviewPlain>("user_id == %@ AND name == %@", {userId, std::string("数学")});
  ASSERT_TRUE(plan);
  EXPECT_TRUE(waitFor([&] { return plan->maxCount.get() == 60; })) << plan->maxCount.get();

  // The search, typed through the input method, finds the note whose answer holds the text.
  ASSERT_NO_FATAL_FAILURE(searchFor("三角形"));
  {
    auto search = top<SearchVC>();
    ASSERT_TRUE(search);
    ASSERT_EQ(search->resultArray().size(), 1u);
    EXPECT_EQ(search->resultArray()[0]->title, "勾股定理");
  }
  ASSERT_NO_FATAL_FAILURE(closeSearch());

  // Two entries of the library imported into the set: two more notes, sent by the next pass.
  ASSERT_NO_FATAL_FAILURE(importEntries("数学", 2, "几何 geometry"));
  int imported = 0;  // notes of the set that are none of the three written
  for (const auto& note : store.findAll<Memo>("native_set_id == %@ AND isdelete == %@", {setId, false})) {
    imported += notes.count(note->title.value_or("")) == 0;
  }
  EXPECT_EQ(imported, 2);
  ASSERT_TRUE(waitFor([&] { return service.noteCount(userId) == 5; })) << service.noteCount(userId);

  // The settings' sync: nothing is left to send, and the service holds what the phone holds.
  ASSERT_NO_FATAL_FAILURE(openSettings());
  EXPECT_EQ(syncFromSettings(), SettingVC::kSynced);
  EXPECT_EQ(store.count<Memo>("is_upload == %@", {false}), 0);
  EXPECT_EQ(store.count<MemoSet>("isupload == %@", {false}), 0);
  EXPECT_EQ(store.count<UploadImage>("is_upload == %@", {false}), 0);
  EXPECT_EQ(service.noteCount(userId), 5);
  EXPECT_EQ(service.setCount(userId), 1);

  // Log-out: no user is logged in; the service still holds everything.
  ASSERT_NO_FATAL_FAILURE(logOut());
  EXPECT_EQ(store.count<User>("isLogin == %@", {true}), 0);
  struct Kept {
    std::string question, content, setId, due, allowReview;
    int64_t step, reviewed, forgotten;
    bool operator==(const Kept&) const = default;
  };
  const auto keptNotes = [](store::Context& context) {
    std::map<std::string, Kept> kept;  // by native id
    for (const auto& note : context.findAll<Memo>("isdelete == %@", {false})) {
      kept[note->native_memo_id.value_or("")] =
          Kept{note->title.value_or(""), note->content.value_or(""), note->native_set_id.value_or(""),
               note->due_time.value_or(""), note->allow_review.value_or(""), note->reviewed_times_in_plan.get(),
               note->reviewed_times.get(), note->forgotten_times.get()};
    }
    return kept;
  };
  const auto before = keptNotes(store);
  notes.clear();
  set.reset();

  // The same account on a phone with an empty data folder: every set, note, review state and photo is
  // back from the service.
  ASSERT_NO_FATAL_FAILURE(launchOnEmptyDataFolder());
  store::Context& phone = store::mainContext();
  ASSERT_EQ(phone.count<Memo>(), 0) << "the data folder is not empty";
  ASSERT_NO_FATAL_FAILURE(passIntroPages());
  ASSERT_NO_FATAL_FAILURE(logIn(email, password));
  const auto sets = phone.findAll<MemoSet>("isdelete == %@", {false});
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]->native_set_id, setId);
  EXPECT_EQ(sets[0]->set_name, "几何 geometry");
  EXPECT_EQ(sets[0]->course_id, "16");
  EXPECT_EQ(keptNotes(phone), before);
  // The photo: the note shows it, downloaded from the image service into the new phone's image store.
  ASSERT_NO_FATAL_FAILURE(openSet("几何 geometry"));
  const auto photoShown = [&] {
    for (const auto& image : ui_->findAllOfType<LVImageView>()) {
      if (image->url().find(photoKey) != std::string::npos && !image->showsPlaceholder()) return image;
    }
    return std::shared_ptr<LVImageView>();
  };
  ASSERT_TRUE(waitFor([&] { return photoShown() != nullptr; })) << "the note's photo never showed";
  EXPECT_TRUE(PVImageCache::sharedImageCache().imageFromDiskCacheForKey(LVImageView::getURL_KEY(photoShown()->url())));
  picture("photo-back");
}

// A photo in the note editor, tapped with the pointer while the keyboard is up: its sheet lies above the
// keyboard (the window draws and hit-tests one tree, in one order), and "Stop Upload" takes the pointer's
// click.
TEST_F(Tour, ATappedPhotoInTheEditorOffersItsSheetAboveTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(passIntroPages());
  ASSERT_NO_FATAL_FAILURE(registerAccount("photo@example.com", "photo2026"));
  ASSERT_NO_FATAL_FAILURE(openNoteEditor());
  auto editor = top<AddMemoVC>();
  ASSERT_TRUE(editor);
  auto page = editor->editorView()->webView();
  ASSERT_NO_FATAL_FAILURE(clickPageField(*page, "rtq_field_content"));
  type("photo");
  services::MediaPicker::install(photoLibrary_);
  const auto& items = editor->toolbarView()->items();
  ASSERT_EQ(items.size(), 2u);
  click(*items[1]->customView());
  ASSERT_TRUE(waitFor([&] { return photoLibrary_->isShowing(); }));
  photoLibrary_->pick(writePhoto(dataFolder() / "sheet.jpg"));
  ASSERT_TRUE(waitFor([&] { return page->evaluateScript("document.querySelectorAll('img').length") == "1"; }))
      << "the photo never reached the page";
  settle();

  // The pointer on the photo's middle (its visible part, above the keyboard).
  const std::string rect = page->evaluateScript(
      "(function () { var r = document.querySelector('img').getBoundingClientRect();"
      " return (r.left + r.width / 2) + ',' + (r.top + Math.min(r.height / 2, 30)); })()");
  graphics::Point at;
  ASSERT_EQ(std::sscanf(rect.c_str(), "%lf,%lf", &at.x, &at.y), 2) << rect;
  click(page->convertPointTo(at, &window()));
  ASSERT_TRUE(waitFor([&] { return editor->mediaSheet() != nullptr; })) << "a click on the photo showed no sheet";
  settle();
  picture("photo-sheet");
  EXPECT_TRUE(window().keyboard().isShown()) << "the keyboard is expected up under the sheet";

  // "Stop Upload" is what lies on top where it shows, for the pointer and in the picture.
  auto stop = ui_->findByText("Stop Upload");
  ASSERT_TRUE(stop);
  const graphics::Point middle = ui_->centerOf(*stop);
  const ui::ViewPtr hit = window().hitTest(middle);
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit == stop || hit->isDescendantOf(*stop) || stop->isDescendantOf(*hit)) << "the keyboard covers it";
  click(middle);
  ASSERT_TRUE(waitFor([&] { return page->evaluateScript("document.querySelectorAll('img').length") == "0"; }))
      << "\"Stop Upload\" did not remove the photo";
  EXPECT_FALSE(editor->mediaSheet());
}

}  // namespace
