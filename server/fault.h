// A scripted misbehaviour of the development service for one path.
//
// Tests script faults to see how the application copes with a refusing, broken, slow or silent
// service. A fault applies to the next `count` requests of its path (1 unless times() says
// otherwise); faults scripted for one path apply one after another in the order scripted.
#pragma once

#include <chrono>
#include <string>

namespace devserver {

class Fault {
 public:
  enum class Kind {
    ReplyCode,   // 200, the JSON envelope with this response_code and message; nothing is changed
    HttpStatus,  // this HTTP status with `body` (may be empty); nothing is changed
    Body,        // 200 with `body` and `contentType` as given (a non-JSON body or content type)
    Hold,        // the request waits until DevServer::release() lets it go, then runs normally
    Delay,       // the request waits `delay` (or until the service stops), then runs normally
    DropReply,   // the request runs (its change is applied), then the connection closes in the middle
                 // of the reply (so that no client silently sends the request again)
  };

  static constexpr int kAlways = -1;

  static Fault replyCode(int code, std::string message);
  static Fault httpStatus(int status, std::string body = {}, std::string contentType = "application/json");
  static Fault body(std::string body, std::string contentType);
  static Fault hold();
  static Fault delay(std::chrono::milliseconds duration);
  static Fault dropReply();

  // Applies to the next `count` requests of the path; kAlways for every request until cleared.
  // A fault for no request (count 0 or below, other than kAlways) is not scripted at all.
  Fault times(int count) const;

  Kind kind() const { return kind_; }
  int code() const { return code_; }
  int status() const { return status_; }
  const std::string& text() const { return text_; }
  const std::string& contentType() const { return contentType_; }
  std::chrono::milliseconds duration() const { return duration_; }
  int count() const { return count_; }

 private:
  explicit Fault(Kind kind) : kind_(kind) {}

  Kind kind_;
  int code_ = 0;
  int status_ = 200;
  std::string text_;  // the message (ReplyCode) or the body (HttpStatus, Body)
  std::string contentType_;
  std::chrono::milliseconds duration_{0};
  int count_ = 1;
};

}  // namespace devserver
