// The tours' fixture: the whole application as `varnelo` runs it (the delegate, the application's screens,
// the real window, the development service in the same process), driven only by pointer and key events sent
// through the X server, with the helpers every tour step uses (click, drag, type, settle, picture).
//
// With VARNELO_TOUR_PICTURES naming a folder, every step leaves a picture of the window in a folder of
// the tour's name there (scripts/run --tour DIR).
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account/login_vc.h"
#include "account/register_vc.h"
#include "account/start_vc.h"
#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "app/embedded_service.h"
#include "editor/add_memo_vc.h"
#include "editor/pv_image_cache.h"
#include "common/course_view.h"
#include "home/main_page_vc.h"
#include "home/setting_vc.h"
#include "library/detail_vc.h"
#include "library/search_vc.h"
#include "library/second_subject_vc.h"
#include "library/subject_detail_vc.h"
#include "library/subject_vc.h"
#include "library/wiki_cell.h"
#include "model/review_plain.h"
#include "model/user.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"
#include "platform/services/media_picker.h"
#include "platform/services/push_client.h"
#include "platform/services/reachability.h"
#include "platform/store/store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_overlay.h"
#include "platform/web/web_view.h"
#include "platform/window/hosted_widget.h"
#include "platform/window/native_window.h"
#include "review/plan_setting_vc.h"
#include "review/review_vc.h"
#include "sets/creat_set_vc.h"
#include "support/environment_fixture.h"
#include "support/ui_driver.h"
#include "x_input.h"

namespace tourtest {

using namespace std::chrono_literals;
using foundation::RunLoop;
using graphics::Point;

inline bool gtkAvailable() {
  static const bool available = gtk_init_check(nullptr, nullptr);
  return available;
}

// Counts the emissions of an event signal on widgets of a type; an emission hook sees them even when a
// handler stops the emission. An event a widget leaves unhandled is emitted again on its ancestors, so
// key events, which GTK hands to the toplevel first, are counted on toplevels only: once each.
struct EventCounter {
  explicit EventCounter(const char* signal, GType on = GTK_TYPE_WIDGET) : on_(on) {
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));  // the signals exist once the class does
    signal_ = g_signal_lookup(signal, GTK_TYPE_WIDGET);
    hook_ = g_signal_add_emission_hook(signal_, 0, &EventCounter::seen, this, nullptr);
  }
  ~EventCounter() { g_signal_remove_emission_hook(signal_, hook_); }
  static gboolean seen(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* self = static_cast<EventCounter*>(data);
    if (G_TYPE_CHECK_INSTANCE_TYPE(g_value_get_object(&params[0]), self->on_)) ++self->count;
    return TRUE;
  }
  GType on_;
  guint signal_ = 0;
  gulong hook_ = 0;
  int count = 0;
};

class Tour : public testsupport::AppTest {
 protected:
  void SetUp() override {
    if (!gtkAvailable()) GTEST_SKIP() << "no X display (scripts/test runs the tests under Xvfb)";
    motions_ = std::make_unique<EventCounter>("motion-notify-event");
    presses_ = std::make_unique<EventCounter>("button-press-event");
    releases_ = std::make_unique<EventCounter>("button-release-event");
    keys_ = std::make_unique<EventCounter>("key-release-event", GTK_TYPE_WINDOW);
    scrolls_ = std::make_unique<EventCounter>("scroll-event");
    network_->setConnection(services::NetworkStatus::WiFi);
    network_->setResolvable("127.0.0.1", true);
    services::NetworkSource::install(network_);
    if (const char* folder = std::getenv("VARNELO_TOUR_PICTURES"); folder && *folder) {
      pictures_ = std::filesystem::path(folder) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::filesystem::create_directories(pictures_);
    }
    emptyImageStore();
    // The input method is GTK's own (composition by code point), whatever the desktop runs.
    g_setenv("GTK_IM_MODULE", "gtk-im-context-simple", TRUE);
    service_ = EmbeddedService::start(dataFolder() / "service");
    launch();
  }

  void TearDown() override {
    ui::ProgressOverlay::dismiss();
    if (delegate_) delegate_->applicationWillTerminate();
    native_.reset();
    delegate_.reset();
    RunLoop::main().runUntilIdle();
    service_.reset();
    forgetDevice();
    services::NetworkSource::install(nullptr);
    services::MediaPicker::install(nullptr);
  }

  // The application's launch as main() does it, in its window at a fixed place of the screen.
  void launch() {
    forgetDevice();
    delegate_ = std::make_shared<AppDelegate>(applicationScreens());
    delegate_->application_didFinishLaunchingWithOptions(nlohmann::json::object());
    native_ = std::make_unique<window::NativeWindow>(delegate_->window());
    gtk_window_move(GTK_WINDOW(native_->gtkWindow()), 40, 40);
    native_->present();
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
      int x = 0, y = 0;
      if (GdkWindow* shown = gtk_widget_get_window(native_->drawingArea())) gdk_window_get_origin(shown, &x, &y);
      return native_->framesDrawn() > 0 && gtk_widget_get_mapped(native_->drawingArea()) && x == 40 && y == 40;
    }, 20s));
    input_ = std::make_unique<testsupport::XInput>(native_->drawingArea());
    input_->focus();
    ui_ = std::make_unique<testsupport::UiDriver>(delegate_->window());
  }

  ui::Window& window() { return *delegate_->window(); }

  // The process-wide clients that keep the data folder of their first use (the push client's user
  // defaults, the analytics file) are made again for the next launch.
  static void forgetDevice() {
    services::PushClient::install(nullptr);
    services::Analytics::install(nullptr);
  }

  // The image store is the process's one, fixed at its first use: the tours give it a folder of their
  // own for the process and empty it for every new device.
  static void emptyImageStore() {
    static const struct Folder {
      Folder() : path(std::filesystem::temp_directory_path() / ("varnelo-tour-images-" + std::to_string(::getpid()))) {
        foundation::overrideSetting("CACHES", path.string());
      }
      ~Folder() { std::filesystem::remove_all(path); }
      std::filesystem::path path;
    } folder;
    PVImageCache& images = PVImageCache::sharedImageCache();
    images.clearMemory();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(images.diskCachePath(), ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

  // Waits (at most 20 s of wall time) until `condition` holds.
  bool waitFor(const std::function<bool()>& condition) { return RunLoop::main().runUntil(condition, 20s); }

  // The pointer's steps, each waited for until GTK has handed it to the window.
  int pointerEvents() const { return motions_->count + presses_->count + releases_->count; }
  void pointerEvent(const std::function<void()>& send) {
    const int before = pointerEvents();
    send();
    ASSERT_TRUE(waitFor([&] { return pointerEvents() > before; }));
    RunLoop::main().runUntilIdle();
  }
  // Moves the pointer. The window hears motion only while the button is down (a finger on the glass);
  // other moves reach the X server before the next press, which is all they need.
  // The X server moves in whole pixels: a move within the same pixel sends no motion at all, so it is
  // not waited for.
  void moveTo(Point at) {
    if (pointer_ && int(pointer_->x) == int(at.x) && int(pointer_->y) == int(at.y)) return;
    pointer_ = at;
    if (buttonDown_) {
      pointerEvent([&] { input_->moveTo(at); });
    } else {
      input_->moveTo(at);
    }
  }
  void button(bool down) {
    buttonDown_ = down;
    pointerEvent([&] { input_->button(1, down); });
  }
  void click(Point at) {
    moveTo(at);
    button(true);
    button(false);
  }
  void click(const ui::View& view) { click(ui_->centerOf(view)); }
  // Clicks the front-most view showing `text`.
  void clickText(const std::string& text) {
    auto view = ui_->findByText(text);
    ASSERT_TRUE(view) << "nothing shows " << text;
    click(*view);
  }
  // A finger's drag: down at `from`, `steps` moves `seconds` of clock time apart, up at `to`.
  void drag(Point from, Point to, int steps = 8, double seconds = 0.15) {
    moveTo(from);
    button(true);
    for (int i = 1; i <= steps; ++i) {
      advance(std::chrono::duration_cast<foundation::Duration>(std::chrono::duration<double>(seconds / steps)));
      const double t = double(i) / steps;
      moveTo(Point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    button(false);
  }
  // Types UTF-8 text key by key: ASCII on the server's US layout (with Shift where the layout needs it),
  // every other character through the input method, which composes it from its code point
  // (Ctrl+Shift+U, the hex digits, space) and commits it as an input method does.
  void type(const std::string& text) {
    gunichar* chars = g_utf8_to_ucs4_fast(text.c_str(), glong(text.size()), nullptr);
    for (const gunichar* c = chars; *c; ++c) {
      const int before = keys_->count;
      int releases = 0;  // the key releases sent, each of which reaches the window
      const auto press = [&](unsigned long keysym, bool shift = false, bool control = false) {
        if (control) input_->modifier(GDK_KEY_Control_L, true);
        if (shift) input_->modifier(GDK_KEY_Shift_L, true);
        input_->key(keysym);
        if (shift) input_->modifier(GDK_KEY_Shift_L, false);
        if (control) input_->modifier(GDK_KEY_Control_L, false);
        releases += 1 + int(shift) + int(control);
      };
      if (*c < 0x80) {
        static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?", unshifted = "`1234567890-=[]\\;',./";
        const char ascii = char(*c);
        if (const auto at = shifted.find(ascii); at != std::string::npos) {
          press(static_cast<unsigned char>(unshifted[at]), true);
        } else if (g_ascii_isupper(ascii)) {
          press(static_cast<unsigned char>(g_ascii_tolower(ascii)), true);
        } else {
          press(static_cast<unsigned char>(ascii));
        }
      } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", unsigned(*c));
        press(GDK_KEY_u, true, true);
        for (const char* digit = hex; *digit; ++digit) press(static_cast<unsigned char>(*digit));
        press(GDK_KEY_space);
      }
      ASSERT_TRUE(waitFor([&] { return keys_->count >= before + releases; })) << "character U+" << std::hex << *c;
    }
    g_free(chars);
    RunLoop::main().runUntilIdle();
  }
  // A result overlay (a login's "登录成功", an import's "已成功加入") takes every touch until it goes, after its
  // time on the run loop's clock: a person waits for it, so the tour lets that time pass.
  void letResultOverlayGo() {
    if (ui::ProgressOverlay::current()) {
      advance(std::chrono::duration_cast<foundation::Duration>(
          std::chrono::duration<double>(ui::ProgressOverlay::kResultDuration)));
      RunLoop::main().runUntilIdle();
    }
    ASSERT_FALSE(ui::ProgressOverlay::current()) << "an overlay stays: " << ui::ProgressOverlay::current()->status();
  }
  // Lets the screen's animations end (clock time).
  void settle() {
    advance(1s);
    RunLoop::main().runUntilIdle();
  }
  // The step's picture, when pictures are asked for.
  void picture(const std::string& step) {
    if (pictures_.empty()) return;
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++pictureCount_);
    EXPECT_TRUE(window::renderPng(window(), pictures_ / (name + step + ".png"))) << step;
  }

  // The screen in front: the top of the navigation controller of the last presented controller.
  std::shared_ptr<ui::ViewController> frontScreen() {
    std::shared_ptr<ui::ViewController> front = window().rootViewController();
    while (front && front->presentedViewController()) front = front->presentedViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(front)) {
      return navigation->topViewController();
    }
    return front;
  }
  template <typename Screen>
  std::shared_ptr<Screen> top() {
    return std::dynamic_pointer_cast<Screen>(frontScreen());
  }

  // ---- The steps of the tours ------------------------------------------------------------------------
  // Each step is what a person does on one screen, through the window's pointer and keys; it waits until
  // the screen the step leads to is in front, and asserts only what it needs to go on. What a step should
  // have stored or sent is the caller's to check (a tour under service faults expects other things).
  // Callers wrap steps in ASSERT_NO_FATAL_FAILURE. Each step leaves a picture of where it ended.

  // From the intro pages (a leftward swipe on each) to the start screen.
  void passIntroPages() {
    const double w = window().bounds().width(), y = window().bounds().height() / 2;
    picture("intro");
    for (int page = 0; page < 4 && !top<StartVC>(); ++page) {
      drag({w - 40, y}, {40, y});
      settle();
    }
    ASSERT_TRUE(waitFor([&] { return top<StartVC>() != nullptr; })) << "the intro pages did not enter";
    settle();
    picture("start");
  }

  // From the start screen: a new account with this address and password, up to the home screen.
  void registerAccount(const std::string& email, const std::string& password) {
    clickText("注册");
    settle();
    auto registration = top<RegisterVC>();
    ASSERT_TRUE(registration);
    picture("register");
    ASSERT_NO_FATAL_FAILURE(fillAccountForm(*registration, email, password));
    picture("register-filled");
    click(*registration->rightButton());
    ASSERT_NO_FATAL_FAILURE(waitForHome("registration"));
    picture("registered");
  }

  // From the start screen: the login with this address and password, up to the home screen.
  void logIn(const std::string& email, const std::string& password) {
    clickText("已有账号？点此登录");
    settle();
    auto login = top<LoginVC>();
    ASSERT_TRUE(login);
    ASSERT_NO_FATAL_FAILURE(fillAccountForm(*login, email, password));
    picture("login-filled");
    click(*login->loginButton());
    ASSERT_NO_FATAL_FAILURE(waitForHome("login"));
    picture("logged-in");
  }

  // From the home screen: the note editor for a new note, once its page is ready.
  void openNoteEditor() {
    auto home = top<MainPageVC>();
    ASSERT_TRUE(home) << "not on the home screen";
    ASSERT_NO_FATAL_FAILURE(letResultOverlayGo());
    click(*home->rippleBtn());
    ASSERT_TRUE(waitFor([&] {
      auto editor = top<AddMemoVC>();
      return editor && editor->didFinishLoadingEditor();
    })) << "the note editor's page never got ready";
    settle();
    picture("note-editor");
  }

  // In the note editor: a new set through the editor's set strip, its pop-up and the set editor, with
  // this title and the subject button `subject` (0 to 9, the catalogue's order); back in the note
  // editor with the new set chosen.
  void createSet(const std::string& title, int subject) {
    auto editor = top<AddMemoVC>();
    ASSERT_TRUE(editor) << "not in the note editor";
    click(*editor->editorView()->headLabel());
    settle();
    picture("set-popup");
    clickText("创建知识集");
    settle();
    auto setEditor = top<CreatSetVC>();
    ASSERT_TRUE(setEditor) << "the set editor did not open";
    click(*setEditor->textField());
    type(title);
    click(*setEditor->subjectButton(subject));
    settle();
    picture("set-editor");
    click(*setEditor->rightButton());
    settle();
    ASSERT_EQ(top<AddMemoVC>(), editor) << "the set editor did not return to the note editor";
    picture("set-created");
  }

  // A note as a person writes it: the question and the answer typed (any text: see type()), and a
  // photo picked from the photo library into the answer after its text.
  struct NoteDraft {
    std::string question;
    std::string answer;
    std::optional<std::filesystem::path> photo;
  };

  // In the note editor: writes the note and saves it; back where the editor was opened.
  void writeNote(const NoteDraft& note) {
    auto editor = top<AddMemoVC>();
    ASSERT_TRUE(editor) << "not in the note editor";
    auto page = editor->editorView()->webView();
    ASSERT_NO_FATAL_FAILURE(clickPageField(*page, "rtq_field_title"));
    ASSERT_TRUE(waitFor([&] { return window().keyboard().firstResponderView() == page; }))
        << "a click on the question did not give the page the keyboard";
    type(note.question);
    ASSERT_NO_FATAL_FAILURE(clickPageField(*page, "rtq_field_content"));
    type(note.answer);
    if (note.photo) {
      services::MediaPicker::install(photoLibrary_);
      // The toolbar above the keyboard: the camera's item, then the photo library's.
      const auto& items = editor->toolbarView()->items();
      ASSERT_EQ(items.size(), 2u);
      click(*items[1]->customView());
      ASSERT_TRUE(waitFor([&] { return photoLibrary_->isShowing(); })) << "the photo library did not open";
      photoLibrary_->pick(*note.photo);
      ASSERT_TRUE(waitFor([&] { return editor->bodyText().find("<img") != std::string::npos; }))
          << "the photo never reached the page";
    }
    settle();
    picture("note-written");
    click(*editor->rightBarButton());
    ASSERT_TRUE(waitFor([&] { return top<AddMemoVC>() == nullptr; })) << "saving did not close the editor";
    settle();
    picture("note-saved");
  }

  // The application left in the background overnight (as a minimised window is) and opened again the
  // next morning: the clock moves on by `hours`.
  void comeBackAfter(std::chrono::hours hours) {
    delegate_->applicationWillResignActive();
    delegate_->applicationDidEnterBackground();
    advance(hours);
    delegate_->applicationWillEnterForeground();
    delegate_->applicationDidBecomeActive();
    settle();
    picture("next-day");
  }

  // How the front card of a review is answered.
  enum class Answer {
    SwipeRemembered,   // a drag of the card to the left, past the threshold
    SwipeForgotten,    // a drag to the right
    ButtonRemembered,  // the answer shown with the middle button, then "remembered"
    ButtonForgotten,   // the answer shown, then "forgotten"
  };

  // From the home screen: today's review of `subject` from its tile in the head, the first-use guide
  // paged through and closed, and the front card answered as `answers` say, one after the other. Returns
  // each answered note's question. The screen stays on the review (the result panel after the last card).
  std::vector<std::string> reviewFromHome(const std::string& subject, const std::vector<Answer>& answers) {
    std::vector<std::string> answered;
    auto home = top<MainPageVC>();
    EXPECT_TRUE(home) << "not on the home screen";
    if (!home) return answered;
    std::shared_ptr<CourseView> tile;
    for (const auto& shown : home->memoView()->headTiles()) {
      if (shown->detailLabel() && shown->detailLabel()->text() == subject) tile = shown;
    }
    EXPECT_TRUE(tile) << "no tile of " << subject << " in the head";
    if (!tile) return answered;
    click(*tile);
    settle();
    auto review = top<ReviewVC>();
    EXPECT_TRUE(review) << "the tile did not open the review";
    if (!review) return answered;
    picture("review-guide");
    const double w = window().bounds().width(), y = window().bounds().height() / 2;
    for (int page = 0; page < 3 && review->guideScrollView(); ++page) {
      if (page < 2) {
        drag({w - 40, y}, {40, y});
      } else {
        click(Point{w / 2, y});
      }
      settle();
    }
    EXPECT_FALSE(review->guideScrollView()) << "the guide did not close";
    picture("review");
    for (const Answer answer : answers) {
      auto card = review->frontCardView();
      EXPECT_TRUE(card) << "no card left to answer";
      if (!card) break;
      answered.push_back(card->memo()->title.value_or(""));
      const graphics::Rect frame = review->frontCardFrame();
      const Point center{frame.midX(), frame.midY()};
      switch (answer) {
        case Answer::SwipeRemembered: drag(center, {center.x - 250, center.y + 20}); break;
        case Answer::SwipeForgotten: drag(center, {center.x + 250, center.y + 20}); break;
        case Answer::ButtonRemembered:
        case Answer::ButtonForgotten:
          click(*review->middleBtn());
          settle();
          click(answer == Answer::ButtonRemembered ? *review->jizhuBtn() : *review->wangjiBtn());
          break;
      }
      settle();
      EXPECT_NE(review->frontCardView(), card) << "the answer did not take the card away";
    }
    picture("review-answered");
    return answered;
  }

  // Leaves the review with its back button (which starts an upload pass), back on the home screen.
  void leaveReview() {
    auto review = top<ReviewVC>();
    ASSERT_TRUE(review) << "not in a review";
    click(*review->backBtn());
    settle();
    ASSERT_TRUE(top<MainPageVC>()) << "leaving the review did not return home";
  }

  // From the home screen: the set's screen, through its row in the set list.
  void openSet(const std::string& name) {
    ASSERT_TRUE(top<MainPageVC>()) << "not on the home screen";
    ASSERT_NO_FATAL_FAILURE(letResultOverlayGo());
    clickText(name);
    settle();
    ASSERT_TRUE(top<DetailVC>()) << "the set's row did not open its screen";
    picture("set");
  }

  // From the home screen: the plan settings from the head's "复习计划", `subject`'s daily limit set to
  // `limit` (0, 30, 60, 120 or 300) and confirmed in the alert (the store takes it in the background);
  // back on the home screen.
  void changePlanLimit(const std::string& subject, int64_t limit) {
    auto home = top<MainPageVC>();
    ASSERT_TRUE(home) << "not on the home screen";
    click(*home->memoView()->reviewPlan());
    settle();
    auto plans = top<PlanSettingVC>();
    ASSERT_TRUE(plans) << "the plan settings did not open";
    picture("plan-settings");
    const auto& rows = plans->array();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r->plan->name == subject; });
    ASSERT_NE(row, rows.end()) << "no plan row of " << subject;
    const ui::IndexPath path{0, int(row - rows.begin())};
    ui::TableView& table = *plans->mainTable();
    // The wheel brings the row into view, a notch at a time.
    for (int notches = 0; notches < 40 && !fullyVisible(table, path); ++notches) {
      ASSERT_NO_FATAL_FAILURE(wheel(ui_->centerOf(table), table.rectForRowAtIndexPath(path).minY() > table.contentOffset().y));
    }
    auto cell = std::dynamic_pointer_cast<PlanSettingCell>(table.cellForRowAtIndexPath(path));
    ASSERT_TRUE(cell) << subject << "'s row never came into view";
    const auto at = std::find(PlanSettingCell::kLimits.begin(), PlanSettingCell::kLimits.end(), limit);
    ASSERT_NE(at, PlanSettingCell::kLimits.end()) << "no limit " << limit;
    click(*cell->button(int(at - PlanSettingCell::kLimits.begin()) + 1));
    settle();
    picture("plan-changed");
    click(*plans->rightBarView());
    settle();
    picture("plan-confirm");
    clickText("确定");
    settle();
    ASSERT_NO_FATAL_FAILURE(goBack());
    ASSERT_TRUE(top<MainPageVC>()) << "the plan settings did not close";
  }

  // From the home screen: the search with `text` typed and sent with the return key; the search stays in
  // front with its results.
  void searchFor(const std::string& text) {
    auto home = top<MainPageVC>();
    ASSERT_TRUE(home) << "not on the home screen";
    click(*home->searchImageView());
    settle();
    auto search = top<SearchVC>();
    ASSERT_TRUE(search) << "the search did not open";
    click(*search->tf());
    type(text);
    pressKey(GDK_KEY_Return);
    settle();
    picture("search");
  }

  // Closes the search with "取消".
  void closeSearch() {
    auto search = top<SearchVC>();
    ASSERT_TRUE(search) << "not in the search";
    click(*search->cancelBtn());
    settle();
    ASSERT_TRUE(top<MainPageVC>()) << "the search did not close";
  }

  // From the home screen: the knowledge library of `subject` (its tile on the knowledge page), the first
  // chapter and its first tag; the first `count` entries checked and imported into the set `setName`
  // chosen in the pop-up ("选择其他"); back on the home screen.
  void importEntries(const std::string& subject, int count, const std::string& setName) {
    auto home = top<MainPageVC>();
    ASSERT_TRUE(home) << "not on the home screen";
    click(*home->btnRight());
    settle();
    std::shared_ptr<CourseView> tile;
    for (const auto& shown : home->knowledgeView()->tiles()) {
      if (shown->detailLabel() && shown->detailLabel()->text() == subject) tile = shown;
    }
    ASSERT_TRUE(tile) << "no library tile of " << subject;
    picture("knowledge");
    click(*tile);
    auto chapters = top<SubjectVC>();
    ASSERT_TRUE(chapters) << "the tile did not open the library";
    ASSERT_TRUE(waitFor([&] { return !chapters->dataArray().empty() && chapters->mainTable()->visibleCells().size() > 0; }));
    settle();
    picture("library");
    click(*chapters->mainTable()->visibleCells().front());
    settle();
    auto tags = top<SecondSubjectVC>();
    ASSERT_TRUE(tags) << "the chapter did not open";
    // The first section: a tag without children opens its entries, else it opens to show them.
    ui::ViewPtr section = tags->myTableView()->headerViewForSection(0);
    ASSERT_TRUE(section) << "the chapter shows no sections";
    click(*section);
    settle();
    if (!top<SubjectDetailVC>()) {
      ASSERT_TRUE(waitFor([&] { return !tags->myTableView()->visibleCells().empty(); })) << "the section did not open";
      picture("chapter");
      click(*tags->myTableView()->visibleCells().front());
      settle();
    }
    auto entries = top<SubjectDetailVC>();
    ASSERT_TRUE(entries) << "the tag did not open its entries";
    ASSERT_TRUE(waitFor([&] { return int(entries->wikisArray().size()) >= count; })) << "the entries never came";
    settle();
    if (entries->guideImageView()) {
      click(*entries->guideImageView());
      settle();
    }
    picture("entries");
    for (int i = 0; i < count; ++i) {
      std::shared_ptr<WikiCell> cell;
      for (const auto& shown : entries->mainTableView()->visibleCells()) {
        auto wiki = std::dynamic_pointer_cast<WikiCell>(shown);
        if (wiki && !wiki->checkBox()->isSelected() && !cell) cell = wiki;
      }
      ASSERT_TRUE(cell) << "no unchecked entry in view";
      click(*cell->checkBox());
      settle();
    }
    ASSERT_EQ(int(entries->cellcheckedArray().size()), count);
    picture("entries-checked");
    click(*entries->importButton());
    settle();
    clickText("选择其他");
    settle();
    picture("import-sets");
    clickText(setName);
    ASSERT_TRUE(waitFor([&] { return entries->cellcheckedArray().empty(); })) << "the import did not end";
    settle();
    picture("imported");
    ASSERT_NO_FATAL_FAILURE(letResultOverlayGo());
    for (int i = 0; i < 3 && !top<MainPageVC>(); ++i) ASSERT_NO_FATAL_FAILURE(goBack());
    ASSERT_TRUE(top<MainPageVC>());
    click(*home->btnLeft());
    settle();
  }

  // Leaves the screen in front with its bar's back button.
  void goBack() {
    auto screen = frontScreen();
    ASSERT_TRUE(screen && screen->leftBarView()) << "no back button";
    click(*screen->leftBarView());
    settle();
  }

  // From the home screen: the settings through the "more" menu.
  void openSettings() {
    auto home = top<MainPageVC>();
    ASSERT_TRUE(home) << "not on the home screen";
    click(*home->moreButton());
    settle();
    click(*home->settingItem());
    settle();
    ASSERT_TRUE(top<SettingVC>()) << "the settings did not open";
    picture("settings");
  }

  // In the settings: the sync row; returns what the screen said when the pass ended.
  std::string syncFromSettings() {
    auto settings = top<SettingVC>();
    EXPECT_TRUE(settings) << "not in the settings";
    if (!settings) return {};
    clickText("从云端拉取数据");
    std::string said;
    EXPECT_TRUE(waitFor([&] {
      auto overlay = ui::ProgressOverlay::current();
      if (overlay && overlay->status() != SettingVC::kSyncing) said = overlay->status();
      return !said.empty();
    })) << "the sync never ended";
    picture("synced");
    settle();
    settle();
    return said;
  }

  // In the settings: the log-out, up to the start screen.
  void logOut() {
    ASSERT_TRUE(top<SettingVC>()) << "not in the settings";
    clickText("退出登录");
    // The log-out ends after its pause on the run loop's clock, once its upload pass has started its
    // requests (which takes real time): the clock is moved on in small steps while the tour waits.
    for (int step = 0; step < 100 && !top<StartVC>(); ++step) {
      RunLoop::main().runUntil([&] { return top<StartVC>() != nullptr; }, 100ms);
      if (!top<StartVC>()) advance(200ms);
    }
    ASSERT_TRUE(top<StartVC>()) << "the log-out did not reach the start screen";
    settle();
    picture("logged-out");
  }

  // The same person on another phone: the application ends, and launches again on an empty data folder
  // (store, user defaults, image store), against the same service.
  void launchOnEmptyDataFolder() {
    ui::ProgressOverlay::dismiss();
    delegate_->applicationWillTerminate();
    native_.reset();
    delegate_.reset();
    RunLoop::main().runUntilIdle();
    newDevice_.emplace();
    emptyImageStore();
    ASSERT_NO_FATAL_FAILURE(launch());
  }

  // ---- What the steps share ----
  // A key pressed and released, waited for until the window has it.
  void pressKey(unsigned long keysym) {
    const int before = keys_->count;
    input_->key(keysym);
    ASSERT_TRUE(waitFor([&] { return keys_->count > before; }));
    RunLoop::main().runUntilIdle();
  }
  // One notch of the wheel at `at`, down (the content moves up) or up.
  void wheel(Point at, bool down) {
    moveTo(at);
    const int before = scrolls_->count;
    input_->button(down ? 5 : 4, true);
    input_->button(down ? 5 : 4, false);
    ASSERT_TRUE(waitFor([&] { return scrolls_->count > before; }));
    settle();
  }
  static bool fullyVisible(const ui::TableView& table, ui::IndexPath path) {
    const graphics::Rect row = table.rectForRowAtIndexPath(path);
    const double top = table.contentOffset().y + table.contentInset().top;
    const double bottom = table.contentOffset().y + table.bounds().height() - table.contentInset().bottom;
    return row.minY() >= top && row.maxY() <= bottom;
  }
  void fillAccountForm(AccountFormVC& form, const std::string& email, const std::string& password) {
    click(*form.emailTextField());
    type(email);
    click(*form.passworldTextField());
    type(password);
    settle();
  }
  void waitForHome(const char* after) {
    ASSERT_TRUE(waitFor([&] { return top<MainPageVC>() != nullptr; })) << "no home screen after the " << after;
    settle();
  }
  // Clicks an editable element of a web view's page and waits until the page has moved its focus there
  // (the page takes the click in its own process; keys typed before would land in the old field). The
  // page reports the move (the old field's focus-out, the new one's focus-in) as separate navigations
  // that reach the application turns apart; once they are handled, the focus and the keyboard must still
  // be there. A person clicks once: so does the tour.
  void clickPageField(web::WebView& page, const std::string& id) {
    const auto focused = [&] { return page.evaluateScript("document.activeElement.id") == id; };
    const Point at = pageElementPoint(page, id);
    click(at);
    ASSERT_TRUE(waitFor(focused))
        << "a click at " << at.x << "," << at.y << " on " << id << " did not focus it (now at "
        << pageElementPoint(page, id).y << "; focused: " << page.evaluateScript("document.activeElement.id")
        << ", scrolled " << page.evaluateScript("window.scrollY") << ")";
    for (int round = 0; round < 3; ++round) {  // each round trip lets the page's earlier reports arrive
      page.evaluateScript("0");
      RunLoop::main().runUntilIdle();
    }
    ASSERT_TRUE(focused()) << "the focus left " << id << " after the click (focused: "
                           << page.evaluateScript("document.activeElement.id") << ")";
    ASSERT_EQ(window().keyboard().firstResponderView().get(), &page) << "the keyboard left the page after the click";
  }
  // Where a person clicks an element of a web view's page, in window coordinates: the middle of its
  // first line (a tall field's centre may lie under the keyboard).
  Point pageElementPoint(web::WebView& page, const std::string& id) {
    const std::string at = page.evaluateScript(
        "(function () { var r = document.getElementById(" + web::jsStringLiteral(id) +
        ").getBoundingClientRect(); return (r.left + r.width / 2) + ',' + (r.top + Math.min(r.height / 2, 20)); })()");
    Point center;
    EXPECT_EQ(std::sscanf(at.c_str(), "%lf,%lf", &center.x, &center.y), 2) << "no element " << id;
    return page.convertPointTo(center, &window());
  }

  std::shared_ptr<services::ManualNetworkSource> network_ = std::make_shared<services::ManualNetworkSource>();
  // The photo library (installed by the step that opens it, which picks the draft's file); the asset
  // library is the real one.
  std::shared_ptr<services::ScriptedMediaPicker> photoLibrary_ = std::make_shared<services::ScriptedMediaPicker>();
  std::unique_ptr<EmbeddedService> service_;
  std::shared_ptr<AppDelegate> delegate_;
  std::unique_ptr<window::NativeWindow> native_;
  std::unique_ptr<testsupport::XInput> input_;
  std::unique_ptr<testsupport::UiDriver> ui_;
  std::filesystem::path pictures_;
  int pictureCount_ = 0;
  std::optional<Point> pointer_;
  bool buttonDown_ = false;
  std::unique_ptr<EventCounter> motions_, presses_, releases_, keys_, scrolls_;
  // The data folder of the phone after launchOnEmptyDataFolder().
  std::optional<testsupport::TempDataFolder> newDevice_;
};

}  // namespace tourtest
