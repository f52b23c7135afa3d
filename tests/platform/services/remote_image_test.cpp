/*
 * Tests that setImageWithUrl shows the placeholder at once and replaces it only with an image
 * decoded from a successful reply. Each test gives a RecordingServer a canned reply for a path, or
 * fills a ScriptedImageLoader's URL table, points a loader at the fixture's view and drains the
 * run loop with runUntilIdle before checking the view. The parameterized suite feeds replies and
 * URLs that must all leave the placeholder in place.
 */
#include "platform/services/remote_image.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/net/request.h"
#include "platform/ui/image_view.h"
#include "support/environment_fixture.h"
#include "support/recording_server.h"

namespace {

using namespace std::chrono_literals;
using Reply = testsupport::RecordingServer::Reply;

// Encodes a solid-colour image of the given size as PNG and returns its bytes as a string, the
// form a Reply body takes.
std::string pngBytes(int width, int height) {
  auto bytes = graphics::encodePng(*graphics::Image::filled(width, height, graphics::Color{0.2, 0.4, 0.6, 1}));
  return std::string(bytes.begin(), bytes.end());
}

class RemoteImageTest : public testsupport::AppTest {
 protected:
  graphics::ImagePtr placeholder = graphics::Image::filled(2, 2, graphics::Color{1, 1, 1, 1});
  std::shared_ptr<ui::ImageView> view = ui::ImageView::create();
  testsupport::RecordingServer server;
};

TEST_F(RemoteImageTest, ImageReplacesThePlaceholderWhenItArrives) {
  server.setReply("/photo.png", Reply{200, "image/png", pngBytes(7, 5)});
  services::HttpImageLoader loader;
  // The placeholder is set during the call itself, before any reply is read; the downloaded image
  // appears only after the run loop is drained.
  services::setImageWithUrl(view, server.url() + "/photo.png", placeholder, loader);
  EXPECT_EQ(view->image(), placeholder);
  runUntilIdle();
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->width(), 7);
  EXPECT_EQ(view->image()->height(), 5);
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].method, "GET");
}

struct FailureCase {
  const char* name;
  Reply reply;
  const char* path;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RemoteImageFailure : public RemoteImageTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(RemoteImageFailure, KeepsThePlaceholder) {
  server.setReply("/photo", GetParam().reply);
  // Limits of 10 s and 64 KiB: the tooLarge body is a 3x3 PNG plus 100 × 1024 = 102400 filler
  // bytes, above 65536, so its size alone must reject it.
  services::HttpImageLoader loader(10s, 64 * 1024);
  // An empty path means the server's URL; the file URL and the one-space URL are passed as they
  // are.
  services::setImageWithUrl(view, GetParam().path[0] ? GetParam().path : server.url() + "/photo", placeholder, loader);
  runUntilIdle();
  EXPECT_EQ(view->image(), placeholder);
}

// Each case is a reply or URL that must not replace the placeholder: HTML under an image type, the
// first 60 bytes of a 50x50 PNG, a valid PNG under status 404, an oversized body, a file URL and a
// blank URL.
INSTANTIATE_TEST_SUITE_P(
    Replies, RemoteImageFailure,
    testing::Values(FailureCase{"notAnImage", Reply{200, "image/png", "<html>not found</html>"}, ""},
                    FailureCase{"truncatedPng", Reply{200, "image/png", pngBytes(50, 50).substr(0, 60)}, ""},
                    FailureCase{"errorStatus", Reply{404, "image/png", pngBytes(3, 3)}, ""},
                    FailureCase{"tooLarge", Reply{200, "image/png", pngBytes(3, 3) + std::string(100 * 1024, 'x')}, ""},
                    FailureCase{"fileUrl", Reply{}, "file:///etc/hostname"},
                    FailureCase{"emptyUrl", Reply{}, " "}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(RemoteImageTest, ReplySlowerThanTheTimeLimitKeepsThePlaceholder) {
  server.setReply("/slow.png", Reply{200, "image/png", pngBytes(3, 3)});
  // The server holds the reply, so only the loader's 200 ms limit can end the request.
  server.holdReplies();
  services::HttpImageLoader loader(200ms);
  services::setImageWithUrl(view, server.url() + "/slow.png", placeholder, loader);
  runUntilIdle();
  EXPECT_EQ(view->image(), placeholder);
  server.releaseAll();
}

TEST_F(RemoteImageTest, LaterCallForTheSameViewWins) {
  services::ScriptedImageLoader loader;
  auto first = graphics::Image::filled(3, 3, graphics::Color{1, 0, 0, 1});
  auto second = graphics::Image::filled(4, 4, graphics::Color{0, 1, 0, 1});
  loader.set("http://h/1", first);
  loader.set("http://h/2", second);
  services::setImageWithUrl(view, "http://h/1", placeholder, loader);
  // Both requests are pending when the run loop drains; the view must end with the second URL's
  // image.
  services::setImageWithUrl(view, "http://h/2", placeholder, loader);
  runUntilIdle();
  EXPECT_EQ(view->image(), second);

  // A view gone before its image arrived is left alone.
  services::setImageWithUrl(view, "http://h/1", placeholder, loader);
  view.reset();
  runUntilIdle();
}

}  // namespace
