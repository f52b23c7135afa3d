// A damaged store file, in the real window: each kind of damage found at launch, and damage met while
// the application runs, shows the alert that says what happened and what the next login does; the file
// is kept aside as it was, and the next login brings the account back from the service.
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "support/damaged_file.h"
#include "common/alert_blcok.h"
#include "model/data_model.h"
#include "model/user_manager.h"
#include "tour.h"

namespace {

using namespace std::chrono_literals;
using tourtest::Tour;

constexpr size_t kPage = 4096;
constexpr const char* kAlertTitle = "数据文件无法使用";

using testsupport::fileContents;
using testsupport::overwriteWithGarbage;

void execute(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class DamagedStoreTour : public Tour {
 protected:
  std::filesystem::path storeFile() const { return dataFolder() / (std::string(kStoreName) + ".sqlite"); }

  // The application quit as the window's close does it; the store is closed (its log checkpointed).
  void quit() {
    ui::ProgressOverlay::dismiss();
    delegate_->applicationWillTerminate();
    native_.reset();
    delegate_.reset();
    foundation::RunLoop::main().runUntilIdle();
  }

  // The alert on screen, once it shows.
  std::shared_ptr<AlertBlcok> waitForAlert() {
    std::shared_ptr<AlertBlcok> shown;
    waitFor([&] {
      for (const auto& alert : ui_->findAllOfType<AlertBlcok>()) {
        if (alert->title() == kAlertTitle && alert->isVisible()) shown = alert;
      }
      return shown != nullptr;
    });
    return shown;
  }

  // The alert's message names the kept file, which holds exactly the damaged bytes; its one button
  // leads to the start screen.
  void expectAlertAndKeptFile(const std::string& what, const std::string& damaged) {
    auto alert = waitForAlert();
    ASSERT_TRUE(alert) << "no alert says the store cannot be used";
    settle();
    picture("alert");
    const std::string& message = alert->message();
    EXPECT_NE(message.find(what), std::string::npos) << message;
    EXPECT_NE(message.find("账号的数据将从服务器重新下载"), std::string::npos) << message;
    EXPECT_NE(message.find("尚未上传的更改只在这个文件中"), std::string::npos) << message;
    const auto open = message.find("“"), close = message.find("”");
    ASSERT_NE(open, std::string::npos) << message;
    const std::string keptName = message.substr(open + 3, close - open - 3);
    EXPECT_EQ(keptName.rfind(std::string(kStoreName) + ".sqlite.damaged-", 0), 0u) << keptName;
    EXPECT_EQ(fileContents(dataFolder() / keptName), damaged) << "the kept file is not the file as it was";
    clickText("确定");
    settle();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(top<StartVC>()) << "the start screen is not in front";
    EXPECT_FALSE(UserManager::sharedInstance().isLogin());
  }
};

TEST_F(DamagedStoreTour, EachDamageFoundAtLaunchOrWhileRunningIsToldAndTheAccountComesBack) {
  const std::string email = "damaged@example.com", password = "disk2026";
  ASSERT_NO_FATAL_FAILURE(passIntroPages());
  ASSERT_NO_FATAL_FAILURE(registerAccount(email, password));
  quit();
  const std::string sound = fileContents(storeFile());
  ASSERT_GT(sound.size(), 8 * kPage);

  struct Case {
    const char* name;
    const char* what;  // the words of the alert for it
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"8 KB of garbage in the middle", "已损坏",
       [&] { overwriteWithGarbage(storeFile(), sound.size() / 2 / kPage * kPage, 2 * kPage); }},
      {"cut off half-way", "已损坏",
       [&] { std::filesystem::resize_file(storeFile(), sound.size() / 2 / kPage * kPage); }},
      {"not a database", "已损坏", [&] { overwriteWithGarbage(storeFile(), 0, 100); }},
      {"written by a newer version", "更新版本", [&] { execute(storeFile(), "PRAGMA user_version = 99"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(storeFile(), std::ios::binary | std::ios::trunc) << sound;
    c.damage();
    const std::string damaged = fileContents(storeFile());
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(expectAlertAndKeptFile(c.what, damaged));
    quit();
  }

  // The next login pulls the account again.
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(top<StartVC>());
  ASSERT_NO_FATAL_FAILURE(logIn(email, password));
  ASSERT_TRUE(UserManager::sharedInstance().isLogin());

  // Damage met while running: every page after the first is overwritten under the running application
  // (its log checkpointed first, so that every read goes to the file); the next look at the store finds
  // it, and the application closes it, sets it aside and says so.
  execute(storeFile(), "PRAGMA wal_checkpoint(TRUNCATE)");
  const auto size = std::filesystem::file_size(storeFile());
  overwriteWithGarbage(storeFile(), kPage, size - kPage);
  const std::string damaged = fileContents(storeFile());
  comeBackAfter(1h);
  ASSERT_NO_FATAL_FAILURE(expectAlertAndKeptFile("已损坏", damaged));
  ASSERT_NO_FATAL_FAILURE(logIn(email, password));
  EXPECT_TRUE(UserManager::sharedInstance().isLogin());
}

}  // namespace
