// The first pull after a login: the whole account from the server into the store.
//
// Right after an account reply has been saved as the logged-in User (saveLoggedInUser), the pull
// asks for the user's sets, notes (with their review records), the subject list of the user's
// education phase and the object-store upload token, one request after another. When all four have
// answered, their replies are merged into the store in that order, each reply in one transaction;
// the plan rows are created or rebuilt; then "Notification_Login_Succ" is posted, on which the
// application shows the home screen.
//
// Merge rules:
//  - Sets are matched by user and native_set_id, notes by user and native_memo_id, deleted or not.
//    The pull adds and overwrites; it never deletes.
//  - A record with a change not yet uploaded (a set not confirmed or modified; a note not confirmed
//    or with an edit, a review, a review-status change or a deletion pending) keeps its local state
//    whole: the pull never undoes work of this phone.
//  - A reply whose code is not 10000 is skipped (the others are merged).
//  - The subject list replaces the stored subjects; the token goes to the user the pull is for.
//
// A pull that cannot finish leaves no half login: when a request fails, or a reply says the session
// was ended elsewhere (10003), nothing is merged, the login of the pull's user is undone (as a
// log-out) and `failed` gets the text to show: the reply's "response_error_message", else
// kFailureMessage. A pull that finishes after its user has logged out merges nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

class FirstPull {
 public:
  static constexpr const char* kLoginSucceededNotification = "Notification_Login_Succ";
  static constexpr const char* kFailureMessage = "登录失败,请检查网络后重试";

  struct Handlers {
    // Every reply is in and the merge starts (the screens show their success overlay).
    std::function<void()> willMerge;
    // The pull failed and the login was undone; the message to show.
    std::function<void(const std::string& message)> failed;
  };

  // One finished reply: the request's path and its reply text.
  struct Reply {
    std::string path;
    std::string text;
  };

  FirstPull() = delete;

  // REQUIRES: main thread; the account reply has been saved (the requests carry its session id and
  // education phase). Without a logged-in user, fails at once (on the next turn of the main loop).
  static void start(Handlers handlers);

  // The merge of a finished pull for `userId`, from the user defaults to the notification. Takes the
  // texts: each is freed once read, and a list's items once merged. REQUIRES: main thread.
  static void merge(const std::string& userId, std::vector<Reply> replies);
};
