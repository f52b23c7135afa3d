// The tour: a new user's first steps through the whole application. Each step checks the store and the
// service, not only the screen.
#include "tour.h"

#include <fstream>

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
}

}  // namespace
