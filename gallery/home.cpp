// Pictures of the home area: the home screen on both pages (the review head in its styles, a filtered
// list, an empty account), the more menu, the settings (with and without a photo, syncing, synced,
// failed), feedback and about. Each picture starts from a fresh store with one logged-in user at a
// fixed local time on a manual clock, and no service: the sync that fails finds nobody listening.
#include <memory>
#include <string>

#include "gallery.h"
#include "home/contractus_vc.h"
#include "home/main_page_vc.h"
#include "home/setting_vc.h"
#include "model/memo.h"
#include "model/memo_set.h"
#include "model/subject.h"
#include "model/user.h"
#include "plan/course_utils.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/graphics/canvas.h"
#include "platform/net/request.h"
#include "platform/services/reachability.h"
#include "platform/services/remote_image.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/window.h"
#include "seed.h"

namespace gallery {
namespace {

// The user id that seedStore gives the logged-in user and stamps on every set and note it creates.
constexpr const char* kUser = "gallery-home-user";
constexpr const char* kPhotoUrl = "http://photos.example/gallery-user.jpg";

// Seconds since the epoch on the current clock, so notes stamped with it count as created at the
// moment the picture is made.
int64_t now() { return foundation::epochSeconds(foundation::Clock::current().now()); }

// The choices of a home picture; a default Seed gives eight sets with notes on the earlier due
// date and a nickname but no photo, and each registration below changes at most one field through
// a designated initialiser.
struct Seed {
  bool sets = true;
  bool dueToday = true;
  std::optional<std::string> nickname = "小岚同学";
  std::optional<std::string> photo;
};

// A fresh store: the user, eight sets with notes at every plan step (some due today, some added today)
// and the subject list.
void seedStore(const Seed& seed) {
  // The network source is installed once per process and kept for every later picture, always
  // reporting a Wi-Fi connection.
  static bool installed = false;
  if (!installed) {
    auto network = std::make_shared<services::ManualNetworkSource>();
    network->setConnection(services::NetworkStatus::WiFi);
    services::NetworkSource::install(network);
    installed = true;
  }
  // Defaults and any overlay left by an earlier picture (the one-time head flags, the syncing
  // overlay) are cleared so that each picture starts the same whatever ran before it.
  foundation::UserDefaults::resetStandard();
  ui::ProgressOverlay::dismiss();
  auto user = freshStore(kUser);
  auto& context = store::mainContext();
  user->session_id = "gallery-session";
  user->nickname = seed.nickname;
  user->photo = seed.photo;
  // Ten subjects from the first ten catalogue entries, with ids 100 to 109; each catalogue entry
  // read here needs at least two course ids, as index 1 is taken.
  for (int i = 0; i < 10; ++i) {
    auto subject = context.create<Subject>();
    subject->name = std::string(kCourseCatalogue[size_t(i)].name);
    subject->subjectid = std::to_string(100 + i);
    subject->course_id = std::string(kCourseCatalogue[size_t(i)].course_ids[1]);
  }
  // name is the set's name, course an index into kCourseCatalogue and notes how many notes the set
  // gets; the eight rows add up to 61 notes, and one set stays empty.
  struct Sample {
    const char* name;
    int course;
    int notes;
  } samples[] = {{"唐诗三百首", 0, 12}, {"函数与导数", 1, 9}, {"高考核心词汇", 2, 20}, {"牛顿力学", 3, 6},
                 {"元素周期表", 4, 4},  {"细胞与遗传", 5, 0}, {"中国近代史", 6, 7},  {"世界地理", 7, 3}};
  // With sets off the account keeps its user and subjects but has no sets or notes.
  if (seed.sets) {
    int id = 0;
    for (int s = 0; s < 8; ++s) {
      const Sample& sample = samples[s];
      const CourseInfo& course = kCourseCatalogue[size_t(sample.course)];
      auto set = context.create<MemoSet>();
      // Set ids and edit times differ by the set's index, so each of the eight is distinct.
      set->native_set_id = std::to_string(1773000000 + s);
      set->set_name = sample.name;
      set->course_id = std::string(course.course_ids[1]);
      set->courese_name = std::string(course.name);
      set->last_edit_time = 1773000000 + s;
      set->user_id = kUser;
      set->isupload = true;
      // id keeps counting across sets, so every note id is unique: the second set's first note
      // gets id 12 because the first set used 0 to 11.
      for (int n = 0; n < sample.notes; ++n, ++id) {
        auto note = context.create<Memo>();
        note->native_memo_id = std::to_string(1773000000000LL + id);
        note->native_set_id = *set->native_set_id;
        note->course_name = std::string(course.name);
        note->course_id = *set->course_id;
        note->title = "<p>问题</p>";
        note->content = "<p>答案</p>";
        note->allow_review = "1";
        // Spreads the notes over review counts 0 to 3; for example set 1, note 2 gives (14 + 1) %
        // 4 = 3.
        note->reviewed_times_in_plan = (n * 7 + s) % 4;
        // Only every third note of the first four sets gets the earlier due date, and only with
        // dueToday; the first set's twelve notes give four of them (n = 0, 3, 6, 9).
        note->due_time = seed.dueToday && s < 4 && n % 3 == 0 ? "2026-03-10" : "2026-03-20";
        // Every fifth note is created now and the rest three days (3 × 86400 s) before, so the
        // first set has three notes added today (n = 0, 5, 10).
        note->create_time = std::to_string(n % 5 == 0 ? now() : now() - 86400 * 3);
        note->user_id = kUser;
        note->is_upload = true;
      }
    }
  }
  // Commits the seeded objects to the parent store so that the screens created afterwards read
  // them.
  context.saveIntoParent();
}

// A 375 × 667 window with the root inside a navigation controller; the clock is advanced two
// seconds so the screen runs that long before it is used or drawn.
std::shared_ptr<ui::Window> phoneWith(const std::shared_ptr<ui::ViewController>& root) {
  auto window = ui::Window::create(graphics::Size{375, 667});
  window->setRootViewController(ui::NavigationController::create(root));
  window->makeKeyAndVisible();
  advance(2);
  return window;
}

// The home screen after the given setting-up; `then` runs on the shown screen.
ui::ViewPtr homeScreen(const Seed& seed, const std::function<void()>& flags,
                       const std::function<void(MainPageVC&)>& then = {}) {
  // Seeding comes first because it resets the defaults; flags set before it would be lost, and
  // flags must be in place before MainPageVC is created for its first loads to see them.
  seedStore(seed);
  if (flags) flags();
  auto home = MainPageVC::create();
  auto phone = phoneWith(home);
  if (then) {
    then(*home);
    advance(1);  // within the 1.5 s of a result overlay
  }
  return phone;
}

void setFlag(const char* key) { foundation::UserDefaults::standard().setBool(key, true); }

// The one-time heads are consumed by the screen's first loads; a reload shows them.
void reloadWith(MainPageVC& home, const char* key) {
  // The flag is set before the reload, since the reload is what reads it.
  setFlag(key);
  home.memoView()->loadData();
}

// Pushes the settings screen without animation and runs it a second; the returned controller lets
// a picture drive it further (sync, about).
std::shared_ptr<SettingVC> pushSettings(MainPageVC& home) {
  auto settings = SettingVC::create();
  home.navigationController()->pushViewController(settings, false);
  advance(1);
  return settings;
}

const Registration kDue("home-review-head-due", [](const Context&) { return homeScreen({}, {}); });
const Registration kNothingDue("home-review-head-nothing-due",
                               [](const Context&) { return homeScreen({.dueToday = false}, {}); });
const Registration kDone("home-review-head-done", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) { reloadWith(home, MemoView::kShowReviewDone); });
});
const Registration kAdded("home-review-head-added-today", [](const Context&) {
  return homeScreen({.dueToday = false}, {}, [](MainPageVC& home) { reloadWith(home, MemoView::kFirstAddHeadView); });
});
// The filter is applied by posting MainPageVC's filter notification on the default center, with a
// subject name as its payload, after the screen is shown.
const Registration kFiltered("home-filter-active", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC&) {
    foundation::NotificationCenter::defaultCenter().post(MainPageVC::kFilterNotification, std::string("数学"));
  });
});
// Subjects and the user are still seeded; only the sets and their notes are left out.
const Registration kEmpty("home-empty-account", [](const Context&) { return homeScreen({.sets = false}, {}); });
const Registration kKnowledge("home-knowledge-page", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) { home.rightBtnAction(); });
});
const Registration kMenu("home-more-menu", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) { home.showTopView(); });
});

const Registration kSettings("settings", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) { pushSettings(home); });
});
// The photo comes from a scripted loader that answers the photo address with a 70 × 70 drawn
// picture; it is installed only while homeScreen runs and removed afterwards so later pictures get
// no scripted images.
const Registration kSettingsPhoto("settings-with-photo", [](const Context&) {
  auto loader = std::make_shared<services::ScriptedImageLoader>();
  graphics::Canvas canvas(graphics::Size{70, 70});
  canvas.fillRect(graphics::Rect(0, 0, 70, 70), graphics::Color::fromRGBA8(255, 196, 120));
  canvas.fillRect(graphics::Rect(20, 14, 30, 30), graphics::Color::fromRGBA8(120, 80, 60));
  canvas.fillRect(graphics::Rect(10, 48, 50, 22), graphics::Color::fromRGBA8(60, 120, 200));
  loader->set(kPhotoUrl, canvas.snapshot());
  services::RemoteImageLoader::install(loader);
  auto view = homeScreen({.photo = kPhotoUrl}, {}, [](MainPageVC& home) { pushSettings(home); });
  services::RemoteImageLoader::install(nullptr);
  return view;
});
// The syncing state is drawn by showing the overlay directly with its colours, without starting a
// sync.
const Registration kSyncing("settings-syncing", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) {
    pushSettings(home);
    ui::ProgressOverlay::setForegroundColor(graphics::Color::white());
    ui::ProgressOverlay::setBackgroundColor(graphics::Color::black().withAlpha(0.6));
    ui::ProgressOverlay::show(SettingVC::kSyncing);
  });
});
const Registration kSynced("settings-synced", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) {
    pushSettings(home)->tongbuAction();  // nothing pending: every request (none) succeeded
    foundation::RunLoop::main().runUntilIdle();
  });
});
// The first set is marked as not uploaded and saved before the sync starts, so the sync has
// something to send; the base address is changed after the screen's first loads and stays changed
// until something sets it again.
const Registration kSyncFailed("settings-sync-failed", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) {
    auto set = store::mainContext().findFirst<MemoSet>("", {});
    set->isupload = false;  // pending, and nobody listens at the service's address
    store::mainContext().saveIntoParent();
    net::setBaseUrl("http://127.0.0.1:9/api");
    // runUntilIdle lets the failed request and its result run before the picture is taken.
    pushSettings(home)->tongbuAction();
    foundation::RunLoop::main().runUntilIdle();
  });
});
// The feedback screen is pushed and run a second before its fields are filled, so the picture
// shows the typed text.
const Registration kFeedback("feedback", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) {
    auto feedback = ContractusVC::create();
    home.navigationController()->pushViewController(feedback, false);
    advance(1);
    feedback->emailTextField()->setText("QQ 123456789");
    feedback->contentTV()->setText("希望复习的时候可以显示上一次的答题记录，谢谢！");
  });
});
// The about screen is opened from the settings screen through aboutUs; homeScreen's one-second
// advance then runs it.
const Registration kAbout("about", [](const Context&) {
  return homeScreen({}, {}, [](MainPageVC& home) {
    auto settings = pushSettings(home);
    settings->aboutUs();
  });
});

}  // namespace
}  // namespace gallery
