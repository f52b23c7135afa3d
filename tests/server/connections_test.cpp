// The service's side of HTTP: body limits, byte ranges, reply compression and slow clients.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "service_client.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// A connection that writes raw bytes to the service and reads what comes back.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Whether the service has answered or closed: something to read within `wait`.
  bool readable(std::chrono::milliseconds wait) {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
  }
  // Everything until the service closes the connection (at most `limit` of waiting in all).
  std::string readAll(std::chrono::milliseconds limit = 10s) {
    std::string all;
    const auto until = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < until) {
      if (!readable(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()))) {
        break;
      }
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::string statusLineOf(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string gunzip(const std::string& bytes) {
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  std::string out;
  char buffer[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

class ConnectionTest : public ServiceTest {
 protected:
  ConnectionTest() {
    const json account = registerUser("li.lei@example.cn");
    session_ = account["session_id"];
    userId_ = account["user_id"];
  }

  std::string session_;
  std::string userId_;
};

// URL-encoded forms are read up to the service's own limit (the HTTP library alone would refuse
// them above 8 KiB); past it they are refused with the service's envelope.
TEST_F(ConnectionTest, UrlEncodedFormsAreTakenUpToTheServicesOwnLimit) {
  std::string oneMegabyte;
  while (oneMegabyte.size() < (1u << 20)) oneMegabyte += "记忆的内容";
  std::string justUnder(4u << 20, 'a');
  justUnder.resize((4u << 20) - 4000);  // room for the other fields
  std::string justOver((4u << 20) + 1, 'a');
  struct Case {
    std::string nativeMemoId, content;
    int code;
  };
  for (const Case& c : {Case{"1", oneMegabyte, devserver::kOk}, Case{"2", justUnder, devserver::kOk},
                        Case{"3", justOver, devserver::kBadRequest}}) {
    devserver::Form form = noteForm(session_, c.nativeMemoId, "<p>q</p>");
    form["content"] = c.content;
    const json reply = client_.call("/memo/add_memo", form);
    EXPECT_EQ(reply["response_code"], c.code) << c.content.size() << " bytes";
    if (c.code == devserver::kOk) {
      EXPECT_EQ(server_.note(reply["response_data"]["memo_id"])->content, c.content);
    } else {
      EXPECT_EQ(reply["response_error_message"], "请求内容过大");
    }
  }
  EXPECT_EQ(server_.noteCount(userId_), 2);
}

// The limit holds for every body the API reads, a multipart one included.
TEST_F(ConnectionTest, MultipartApiBodiesHaveTheSameLimit) {
  auto post = [this](const std::string& content) {
    const httplib::MultipartFormDataItems items = {
        {"session_id", session_, "", ""}, {"title", "<p>q</p>", "", ""}, {"content", content, "", ""},
        {"create_time", "1773108000", "", ""}, {"native_memo_id", std::to_string(content.size()), "", ""},
        {"native_set_id", "1773100000", "", ""}, {"reviewed_times", "0", "", ""},
        {"plan_reviewed_times", "0", "", ""}, {"forgotten_times", "0", "", ""},
        {"plan_update_time", "2026-03-10", "", ""}, {"due_time", "2026-03-11", "", ""},
        {"allow_review", "1", "", ""}, {"last_edit_time", "1773108000", "", ""}};
    const auto result = client_.http().Post("/api/memo/add_memo", items);
    return result ? json::parse(result->body, nullptr, false) : json();
  };
  const json small = post("<p>answer</p>");
  EXPECT_EQ(small["response_code"], devserver::kOk) << small.dump();
  const json large = post(std::string(5u << 20, 'a'));
  EXPECT_EQ(large["response_code"], devserver::kBadRequest);
  EXPECT_EQ(large["response_error_message"], "请求内容过大");
  EXPECT_EQ(server_.noteCount(userId_), 1);
}

// Requests the service reads no body of: a body of unknown length, a length beyond the hard limit
// (refused before a byte of it is stored), a head that never ends.
TEST_F(ConnectionTest, BodiesWithoutALengthOrBeyondTheLimitAreRefusedUpFront) {
  struct Case {
    std::string request;
    std::string statusLine;
  };
  const std::vector<Case> cases = {
      {"POST /api/user/forget_passwd HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "b\r\nemail=a%40b\r\n0\r\n\r\n",
       "HTTP/1.1 411 Length Required"},
      {"POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\nabc", "HTTP/1.1 413 Payload Too Large"},
      {"POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 12x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /images/x HTTP/1.1\r\nX: " + std::string(70000, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const Case& c : cases) {
    RawConnection connection(server_.port());
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send(c.request));
    const std::string reply = connection.readAll();
    EXPECT_EQ(statusLineOf(reply), c.statusLine);
    EXPECT_NE(reply.find(R"("response_code":10001)"), std::string::npos) << reply;
  }
  EXPECT_TRUE(server_.passwordResetRequests().empty());
}

// A request for many byte ranges of an image is served whole, once, instead of as a body built of
// every range; a single range is still served as asked.
TEST_F(ConnectionTest, AtMostOneByteRangeIsServed) {
  const json token = client_.call("/memo/upload_token", {{"session_id", session_}});
  const std::string key = "202603/memo/big.jpg";
  std::string image(1u << 20, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  const httplib::MultipartFormDataItems items = {
      {"token", token["response_data"]["upload_token"], "", ""}, {"key", key, "", ""}, {"file", image, "a.jpg", ""}};
  ASSERT_EQ(client_.http().Post(devserver::DevServer::kUploadPath, items)->status, 200);

  std::string manyRanges = "bytes=0-";
  for (int i = 0; i < 200; ++i) manyRanges += ",0-";
  httplib::Client images(server_.baseUrl());
  const auto whole = images.Get("/images/" + key, httplib::Headers{{"Range", manyRanges}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body.size(), image.size());
  EXPECT_TRUE(whole->body == image);

  const auto part = images.Get("/images/" + key, httplib::Headers{{"Range", "bytes=10-19"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, image.substr(10, 10));
}

// The service's resident memory, in bytes.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// An image is sent from its file as the client takes it: clients that ask for a large image and
// stop reading hold no copy of it in the service, and a client that reads gets every byte.
TEST_F(ConnectionTest, ImagesAreSentFromTheirFilesAsTheClientTakesThem) {
  const json token = client_.call("/memo/upload_token", {{"session_id", session_}});
  const std::string key = "202603/memo/large.jpg";
  constexpr std::size_t kImageBytes = 16u << 20;
  {
    std::string image(kImageBytes, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + i / 4096);
    const httplib::MultipartFormDataItems items = {
        {"token", token["response_data"]["upload_token"], "", ""}, {"key", key, "", ""}, {"file", image, "a.jpg", ""}};
    ASSERT_EQ(client_.http().Post(devserver::DevServer::kUploadPath, items)->status, 200);
  }
  const std::string request = "GET /images/" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const int answeredBefore = server_.answeredCount(devserver::DevServer::kImagePath);
  const std::size_t before = residentBytes();
  constexpr int kIdleClients = 8;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < kIdleClients; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server_.port()));
    ASSERT_TRUE(idle.back()->send(request));
  }
  // Every reply has been started: its head (and what the socket takes) is on its way.
  for (auto& connection : idle) ASSERT_TRUE(connection->readable(10s));
  EXPECT_EQ(server_.answeredCount(devserver::DevServer::kImagePath), answeredBefore + kIdleClients);
  const std::size_t grown = residentBytes() - std::min(before, residentBytes());
  EXPECT_LT(grown, kImageBytes * 2) << "clients that do not read hold copies of the image";

  RawConnection reader(server_.port());
  ASSERT_TRUE(reader.send(request));
  const std::string reply = reader.readAll(30s);
  ASSERT_EQ(statusLineOf(reply), "HTTP/1.1 200 OK");
  const std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
  ASSERT_EQ(body.size(), kImageBytes);
  bool same = true;
  for (std::size_t i = 0; i < body.size() && same; ++i) same = body[i] == static_cast<char>(i * 13 + i / 4096);
  EXPECT_TRUE(same) << "the image arrived changed";
}

// Replies are compressed with gzip only when it pays (JSON or text of some size) and the client
// accepts gzip; no other coding is ever used.
TEST_F(ConnectionTest, OnlyRepliesWorthItAreCompressedAndOnlyWithGzip) {
  for (int i = 0; i < 40; ++i) client_.call("/memo/add_memo", noteForm(session_, std::to_string(i), "<p>q</p>"));
  const std::string small = "phase=3";  // no session: a short refusal
  const std::string large = "session_id=" + session_;
  struct Case {
    std::string body, acceptEncoding, contentEncoding;
  };
  const std::vector<Case> cases = {
      {small, "gzip, deflate, br", ""},
      {large, "gzip, deflate, br", "gzip"},
      {large, "gzip", "gzip"},
      {large, "br, deflate", ""},
      {large, "gzip;q=0, br", ""},
      {large, "*", "gzip"},
      {large, "", ""},
  };
  for (const Case& c : cases) {
    RawConnection connection(server_.port());
    const std::string path = c.body == small ? "/api/tag/subject_list" : "/api/memo/all_my_memos";
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    if (!c.acceptEncoding.empty()) request += "Accept-Encoding: " + c.acceptEncoding + "\r\n";
    request += "Content-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
    ASSERT_TRUE(connection.send(request));
    const std::string reply = connection.readAll();
    const std::size_t headEnd = reply.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << reply;
    const std::string head = reply.substr(0, headEnd);
    std::string body = reply.substr(headEnd + 4);
    const bool gzipped = head.find("Content-Encoding: gzip") != std::string::npos;
    EXPECT_EQ(gzipped, c.contentEncoding == "gzip") << c.acceptEncoding << "\n" << head;
    EXPECT_EQ(head.find("Content-Encoding: br"), std::string::npos);
    EXPECT_EQ(head.find("Content-Encoding: deflate"), std::string::npos);
    if (gzipped) body = gunzip(body);
    const json envelope = json::parse(body, nullptr, false);
    ASSERT_FALSE(envelope.is_discarded()) << c.acceptEncoding;
    if (c.body == large) {
      EXPECT_EQ(envelope["response_data"].size(), 40u);
    }
  }
}

// A port belongs to one service: a second one cannot bind it as well (the kernel would otherwise share
// the connections between the two, and a client would reach the other's accounts at random).
TEST(Listening, ASecondServiceCannotTakeAPortInUse) {
  devserver::DevServer first(ServiceTest::fastOptions());
  first.start();
  devserver::Options options = ServiceTest::fastOptions();
  options.port = first.port();
  devserver::DevServer second(options);
  EXPECT_THROW(second.start(), std::runtime_error);
  ServiceClient client(first);
  EXPECT_EQ(client.call("/tag/subject_list", {{"phase", "3"}})["response_code"], devserver::kNotLoggedIn);
}

// Clients that send their request slowly (here: a head that never ends) hold no worker: more of
// them than there are workers do not delay anyone else, and they stay connected meanwhile.
TEST(SlowClients, DoNotStallOtherClients) {
  devserver::Options options = ServiceTest::fastOptions();
  options.requestTimeout = 60s;
  devserver::DevServer server(options);
  server.start();
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 24; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(slow.back()->send("POST /api/tag/subject_list HTTP/1.1\r\nHost: x\r\nContent-Le"));
  }
  ServiceClient client(server);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client.call("/tag/subject_list", {{"phase", "3"}})["response_code"], devserver::kNotLoggedIn);
  }
  for (auto& connection : slow) {
    EXPECT_FALSE(connection->readable(0ms)) << "a slow client was answered or dropped before its time";
  }
}

// The time a request may take to arrive counts from its connection, not from its latest byte: a
// client trickling its head gets 408 once the time is up.
TEST(SlowClients, ARequestThatDoesNotArriveInTimeGets408) {
  devserver::Options options = ServiceTest::fastOptions();
  options.requestTimeout = 300ms;
  devserver::DevServer server(options);
  server.start();
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send("POST /api/tag/subject_list HTTP/1.1\r\n"));
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < giveUp) {
    answered = connection.readable(20ms);
    if (!answered) connection.send("X");  // a byte now and then
  }
  ASSERT_TRUE(answered);
  const std::string reply = connection.readAll();
  EXPECT_EQ(statusLineOf(reply), "HTTP/1.1 408 Request Timeout");
  EXPECT_NE(reply.find("请求超时"), std::string::npos);
}

}  // namespace
}  // namespace servertest
