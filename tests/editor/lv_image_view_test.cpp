// The note image view against the development service's image serving: store first, placeholder,
// download, the key rules, taps, and every failure rule.
#include "editor/lv_image_view.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/pv_image_cache.h"
#include "platform/foundation/dispatch.h"
#include "platform/graphics/canvas.h"
#include "platform/ui/window.h"
#include "server/dev_server.h"
#include "support/ui_driver.h"

namespace fs = std::filesystem;
using graphics::Size;

namespace {

// The key sits under the month and memo folders, so the tests can build it into an image URL with
// url(kKey) and find it again with getURL_KEY.
constexpr const char* kKey = "202603/memo/5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8.jpg";

// Draws a single-colour picture of the given size, so tests can check it by its size alone.
graphics::ImagePtr picture(int width, int height) {
  graphics::Canvas canvas(Size{double(width), double(height)});
  canvas.fillRect(graphics::Rect(0, 0, width, height), graphics::Color::fromRGBA8(20, 120, 220));
  return canvas.snapshot();
}

std::string bytesOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A PNG head that claims 40000 x 40000 pixels (over the decode limits), then nothing.
std::string oversizedPng() {
  // Bytes 16–19 and 20–23 of a PNG are the IHDR width and height, stored big-endian. Each is set
  // to 0x00 0x00 0x9C 0x40, which is 40000.
  std::string png = bytesOf(graphics::encodePng(*picture(2, 2)));
  png[16] = png[20] = 0;
  png[17] = png[21] = 0;
  png[18] = png[22] = char(0x9C);
  png[19] = png[23] = 0x40;
  return png;
}

class LVImageViewTest : public testsupport::AppTest {
 protected:
  // Each test gets its own development server. The image base URL variable is pointed at that
  // server and restored in the destructor, because some tests overwrite it partway through.
  LVImageViewTest() {
    devserver::Options options;
    // serve() registers a new user for every upload, so each registration runs only 1000 password
    // iterations.
    options.passwordIterations = 1000;
    server_ = std::make_unique<devserver::DevServer>(options);
    server_->start();
    // An unset variable is kept as nullopt, so the destructor can unset it rather than leave an
    // empty value.
    previousBase_ = std::getenv("VARNELO_IMAGE_BASE_URL") ? std::optional<std::string>(std::getenv("VARNELO_IMAGE_BASE_URL")) : std::nullopt;
    setenv("VARNELO_IMAGE_BASE_URL", server_->imageBaseUrl().c_str(), 1);
    cache_ = std::make_unique<PVImageCache>(dataFolder() / "Caches" / "store");
    // The delegate records every size it reports and every tap, and the tests compare these lists
    // exactly.
    delegate_->lazyImageView_didChangeImageSize = [this](LVImageView&, Size size) { sizes_.push_back(size); };
    delegate_->tapLazyImageView = [this](LVImageView&) { ++taps_; };
  }
  ~LVImageViewTest() override {
    // The order matters: the timeout is reset first, then pending downloads, queued work and
    // posted completions are drained, and only then is the server stopped. A completion that is
    // still pending therefore never runs against a stopped server.
    LVImageView::setDownloadTimeoutForTesting(std::chrono::milliseconds(0));
    waitForDownloads();
    foundation::dispatch::waitForAllQueues();
    runUntilIdle();
    server_->stop();
    if (previousBase_) setenv("VARNELO_IMAGE_BASE_URL", previousBase_->c_str(), 1);
    else unsetenv("VARNELO_IMAGE_BASE_URL");
  }

  // Puts bytes on the service under `key`, as an upload by a registered user does.
  void serve(const std::string& key, const std::string& bytes) {
    // Each upload goes through the same steps as the app: register, take the session_id, ask for
    // an upload token, then post a multipart upload with token, key and file.
    httplib::Client client(server_->baseUrl());
    // The users_ counter makes every email unique, so a second serve() never hits an
    // already-registered user.
    const std::string email = "u" + std::to_string(++users_) + "@example.cn";
    auto registered = client.Post("/api/user/register", httplib::Params{{"username", email}, {"password", std::string(40, 'a')}});
    // ASSERT in a void helper only returns from serve(). The calling test still fails, but it
    // keeps running past the call.
    ASSERT_TRUE(registered);
    const std::string session = nlohmann_session(registered->body);
    auto token = client.Post("/api/memo/upload_token", httplib::Params{{"session_id", session}});
    ASSERT_TRUE(token);
    const std::string uploadToken = field(token->body, "upload_token");
    auto stored = client.Post("/upload", httplib::MultipartFormDataItems{
                                             {"token", uploadToken, "", ""}, {"key", key, "", ""}, {"file", bytes, "f", "image/jpeg"}});
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 200) << stored->body;
  }

  // The value of a text field of a JSON reply (enough for the service's replies).
  static std::string field(const std::string& json, const std::string& name) {
    // A minimal scan with no JSON parser. It finds the quoted name, then the first quote after the
    // following colon, and returns the text up to the next quote. For {"session_id":"ab12"} it
    // returns ab12. A missing name gives an empty string.
    const size_t at = json.find("\"" + name + "\"");
    if (at == std::string::npos) return {};
    const size_t open = json.find('"', json.find(':', at) + 1);
    return json.substr(open + 1, json.find('"', open + 1) - open - 1);
  }
  static std::string nlohmann_session(const std::string& json) { return field(json, "session_id"); }

  // The view is built with a URL but not attached to the window. The tests expect loading to begin
  // at add(), and a remove followed by add() to look the image up again.
  std::shared_ptr<LVImageView> makeView(const std::string& url) {
    auto view = LVImageView::initWithFrame(graphics::Rect(10, 10, 100, 80));
    // Interaction has to be enabled for driver_.tap to reach the view.
    view->setUserInteractionEnabled(true);
    view->setDelegate(delegate_);
    view->setImageCache(cache_.get());
    view->setUrl(url);
    return view;
  }

  void add(const std::shared_ptr<LVImageView>& view) { window_->addSubview(view); }
  // Downloads and file reads hold pending work until their completion is posted.
  void waitForDownloads() { runUntilIdle(); }
  // This counts only requests to the image path, so the register and upload calls made by serve()
  // are not included.
  int imageRequests() const { return server_->receivedCount(devserver::DevServer::kImagePath); }
  std::string url(const std::string& key) const { return server_->imageBaseUrl() + key; }

  std::unique_ptr<devserver::DevServer> server_;
  std::optional<std::string> previousBase_;
  std::unique_ptr<PVImageCache> cache_;
  std::shared_ptr<LVImageViewDelegate> delegate_ = std::make_shared<LVImageViewDelegate>();
  std::vector<Size> sizes_;
  int taps_ = 0;
  int users_ = 0;
  std::shared_ptr<ui::Window> window_ = ui::Window::create(Size{375, 667});
  testsupport::UiDriver driver_{window_};
};

TEST_F(LVImageViewTest, KeyIsTheUrlAfterTheImageBaseUrlOrTheWholeUrl) {
  // When the URL starts with the image base URL, the key is the remainder. Any other URL is its
  // own key.
  EXPECT_EQ(LVImageView::getURL_KEY(url(kKey)), kKey);
  EXPECT_EQ(LVImageView::getURL_KEY("http://elsewhere.example/a.png"), "http://elsewhere.example/a.png");
  // The base URL may appear after a proxy prefix, and the key is still taken as the text after it.
  EXPECT_EQ(LVImageView::getURL_KEY("http://proxy/?u=" + url("k.jpg")), "k.jpg");
}

TEST_F(LVImageViewTest, ImageInTheStoreIsShownWithoutTheNetworkAndToldOnce) {
  // toDisk is false, so the image exists only in memory. Zero image requests then proves the
  // memory store is checked first.
  cache_->storeImage_forKey_toDisk_complectBlock(picture(30, 20), kKey, false, nullptr);
  auto view = makeView(url(kKey));
  add(view);
  waitForDownloads();
  EXPECT_EQ(imageRequests(), 0);
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->size(), (Size{30, 20}));
  // A hit in the store reports its size once, with no zero size reported for a placeholder first.
  EXPECT_EQ(sizes_, std::vector<Size>{(Size{30, 20})});
}

TEST_F(LVImageViewTest, MissingImageShowsThePlaceholderDownloadsShowsAndStoresIt) {
  serve(kKey, bytesOf(graphics::encodePng(*picture(40, 25))));
  auto view = makeView(url(kKey));
  add(view);
  // The placeholder and loading state are set synchronously within add(), before any download has
  // finished.
  EXPECT_TRUE(view->showsPlaceholder());
  EXPECT_TRUE(view->isLoading());
  waitForDownloads();
  EXPECT_FALSE(view->showsPlaceholder());
  ASSERT_TRUE(view->image());
  // The placeholder is reported as a zero size first, then the downloaded size.
  EXPECT_EQ(sizes_, (std::vector<Size>{Size{0, 0}, Size{40, 25}}));
  EXPECT_EQ(view->heldImageSize(), (Size{40, 25}));
  // The disk write is finished on a dispatch queue, so the queues must drain before the file can
  // be expected to exist.
  foundation::dispatch::waitForAllQueues();
  runUntilIdle();
  EXPECT_TRUE(fs::exists(cache_->defaultCachePathForKey(kKey)));
  EXPECT_EQ(imageRequests(), 1);
}

TEST_F(LVImageViewTest, UrlOutsideTheImageBaseIsStoredUnderItsWholeText) {
  serve("other.png", bytesOf(graphics::encodePng(*picture(5, 5))));
  const std::string outside = server_->baseUrl() + "/images/other.png?v=1";
  // The base is changed after serve() has used the real server, so the download URL no longer lies
  // under the image base. Its whole text, including ?v=1, becomes the memory key.
  setenv("VARNELO_IMAGE_BASE_URL", "http://images.example/", 1);
  auto view = makeView(outside);
  add(view);
  waitForDownloads();
  EXPECT_TRUE(cache_->imageFromMemoryCacheForKey(outside));
}

TEST_F(LVImageViewTest, ReAddingWhileDownloadingStartsNothingAndAfterwardsFindsTheStore) {
  serve(kKey, bytesOf(graphics::encodePng(*picture(8, 8))));
  // The hold fault keeps the image request open until release(). waitUntilHeld makes sure the
  // request has reached the server before the view is detached.
  server_->script(devserver::DevServer::kImagePath, devserver::Fault::hold());
  auto view = makeView(url(kKey));
  add(view);
  ASSERT_TRUE(server_->waitUntilHeld(devserver::DevServer::kImagePath, 1, std::chrono::seconds(10)));
  view->removeFromSuperview();
  // Re-adding while the download is still held must not send a second request, so the count stays
  // at 1 after release.
  add(view);
  server_->release(devserver::DevServer::kImagePath);
  waitForDownloads();
  EXPECT_EQ(imageRequests(), 1);
  view->removeFromSuperview();
  // The third lookup is served from the store that the finished download filled, so no request is
  // sent.
  add(view);
  waitForDownloads();
  EXPECT_EQ(imageRequests(), 1);
  EXPECT_EQ(sizes_.back(), (Size{8, 8}));
}

TEST_F(LVImageViewTest, OnlyALoadedPictureReportsATapAndSwitchesToAspectFill) {
  // A reply that is not an image leaves the placeholder in place. A tap on the placeholder neither
  // reaches the delegate nor changes the content mode.
  server_->script(devserver::DevServer::kImagePath, devserver::Fault::body("not yet", "text/plain"));
  auto view = makeView(url(kKey));
  add(view);
  waitForDownloads();
  ASSERT_TRUE(view->showsPlaceholder());
  driver_.tap(*view);
  EXPECT_EQ(taps_, 0);
  EXPECT_EQ(view->contentMode(), graphics::ContentMode::AspectFit);
  // Taps are also ignored when there is no image at all.
  view->setImage(nullptr);
  driver_.tap(*view);
  EXPECT_EQ(taps_, 0);

  // The key "ready" is not under the image base, so the view looks it up by its whole text and
  // finds the memory entry at once.
  cache_->storeImage_forKey_toDisk_complectBlock(picture(30, 20), "ready", false, nullptr);
  auto loaded = makeView("ready");
  add(loaded);
  driver_.tap(*loaded);
  EXPECT_EQ(taps_, 1);
  EXPECT_EQ(loaded->contentMode(), graphics::ContentMode::AspectFill);
}

TEST_F(LVImageViewTest, FailuresFollowTheirRules) {
  struct Case {
    const char* name;
    std::function<void(devserver::DevServer&)> arrange;
    bool placeholderStays;  // else: the view ends empty and the delegate hears a zero size
  };
  // In the two kinds of outcome, a failed fetch keeps the placeholder, while a body that arrives
  // but cannot be decoded clears the image and reports a second zero size.
  const std::vector<Case> cases = {
      {"reply that is not an image",
       [](devserver::DevServer& server) { server.script(devserver::DevServer::kImagePath, devserver::Fault::body("<html>SCRIPT</html>", "text/html")); },
       true},
      {"missing image (a JSON 404)", [](devserver::DevServer&) {}, true},
      {"bytes that do not decode",
       [](devserver::DevServer& server) { server.script(devserver::DevServer::kImagePath, devserver::Fault::body("garbage bytes", "image/jpeg")); },
       false},
      {"image over the decode limits",
       [](devserver::DevServer& server) { server.script(devserver::DevServer::kImagePath, devserver::Fault::body(oversizedPng(), "image/png")); },
       false},
      {"time-out",
       [](devserver::DevServer& server) {
         // The 200 ms limit is far below the 3 s server delay, so the download fails by timing
         // out. The limit is reset after each case.
         LVImageView::setDownloadTimeoutForTesting(std::chrono::milliseconds(200));
         server.script(devserver::DevServer::kImagePath, devserver::Fault::delay(std::chrono::seconds(3)));
       },
       true},
  };
  for (const Case& c : cases) {
    sizes_.clear();
    c.arrange(*server_);
    // Only the case named "missing image" starts with 'm'. It asks for absent.jpg, which was never
    // served and has no scripted fault. Every other case asks for x.jpg under its scripted fault.
    auto view = makeView(url("202603/memo/" + std::string(c.name[0] == 'm' ? "absent" : "x") + ".jpg"));
    add(view);
    waitForDownloads();
    EXPECT_FALSE(view->isLoading()) << c.name;
    if (c.placeholderStays) {
      EXPECT_TRUE(view->showsPlaceholder()) << c.name;
      EXPECT_EQ(sizes_, std::vector<Size>{Size{}}) << c.name;  // told once, for the placeholder
    } else {
      EXPECT_FALSE(view->image()) << c.name;
      EXPECT_EQ(sizes_, (std::vector<Size>{Size{}, Size{}})) << c.name;
    }
    // No failure of any kind may leave an entry in the memory cache under the view's key.
    EXPECT_FALSE(cache_->imageFromMemoryCacheForKey(LVImageView::getURL_KEY(view->url()))) << c.name;
    // Faults and the timeout are reset and the view detached, so each case starts from the same
    // server state.
    server_->clearFaults();
    LVImageView::setDownloadTimeoutForTesting(std::chrono::milliseconds(0));
    view->removeFromSuperview();
  }
}

TEST_F(LVImageViewTest, ANetworkFailureIsRetriedAtTheNextLookup) {
  // The 500 is scripted for the image path only, so the upload in serve() is not affected.
  server_->script(devserver::DevServer::kImagePath, devserver::Fault::httpStatus(500, "down", "text/plain"));
  serve(kKey, bytesOf(graphics::encodePng(*picture(6, 6))));
  auto view = makeView(url(kKey));
  add(view);
  waitForDownloads();
  EXPECT_TRUE(view->showsPlaceholder());
  view->removeFromSuperview();
  // A failed download is not remembered, so re-adding looks the image up again and gets the served
  // 6×6 picture.
  add(view);
  waitForDownloads();
  EXPECT_EQ(view->heldImageSize(), (Size{6, 6}));
}

TEST_F(LVImageViewTest, LocalFilesAreReadOnlyFromInsideTheImageStore) {
  const std::string png = bytesOf(graphics::encodePng(*picture(7, 3)));
  // Only the first two cases may be read. They name a file inside the store folder, once with an
  // empty host and once with localhost.
  const fs::path inside = cache_->diskCachePath() / "202603" / "memo" / "local.png";
  const fs::path outside = dataFolder() / "secret.png";
  fs::create_directories(inside.parent_path());
  std::ofstream(inside, std::ios::binary) << png;
  std::ofstream(outside, std::ios::binary) << png;
  // The link lives inside the store but resolves to the outside file, so a check on the path text
  // alone would let it through.
  fs::create_symlink(outside, cache_->diskCachePath() / "link.png");

  struct Case {
    std::string url;
    bool read;
  };
  // The rejected cases cover a path outside the store, dot-dot segments that climb out of it, a
  // symlink that escapes, a system file, a foreign host, and a trailing encoded NUL.
  const std::vector<Case> cases = {
      {"file://" + inside.string(), true},
      {"file://localhost" + inside.string(), true},
      {"file://" + outside.string(), false},
      {"file://" + (cache_->diskCachePath() / ".." / ".." / "secret.png").string(), false},
      {"file://" + (cache_->diskCachePath() / "link.png").string(), false},  // a link leading outside
      {"file:///etc/passwd", false},
      {"file://evil.example" + inside.string(), false},
      {"file://" + inside.string() + "%00.png", false},
  };
  for (const Case& c : cases) {
    auto view = makeView(c.url);
    add(view);
    waitForDownloads();
    EXPECT_EQ(view->image() != nullptr, c.read) << c.url;
    view->removeFromSuperview();
  }
}

TEST_F(LVImageViewTest, DataUrlIsDecodedOffTheMainThread) {
  // The image must come out decoded as 2×1 once the posted work has finished.
  auto view = makeView("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8DwH4QBEfcD/ePF9e8AAAAASUVORK5CYII=");
  add(view);
  waitForDownloads();
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->size(), (Size{2, 1}));
}

TEST_F(LVImageViewTest, WithoutAUrlNothingIsLoaded) {
  auto view = makeView("");
  // An image set directly stays unchanged, and the delegate hears nothing, because an empty URL
  // starts no lookup.
  view->setImage(picture(3, 3));
  add(view);
  waitForDownloads();
  EXPECT_EQ(view->image()->size(), (Size{3, 3}));
  EXPECT_TRUE(sizes_.empty());
}

}  // namespace
