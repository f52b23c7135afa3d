#include "editor/note_image_key.h"

#include <atomic>
#include <cstdint>

#include "plan/string_sha1.h"
#include "plan/time_uitls.h"
#include "platform/foundation/clock.h"

namespace {

// The milliseconds digested into the latest key of the process.
std::atomic<int64_t> lastDigested{0};

int64_t nextDigestedMilliseconds() {
  const int64_t now = foundation::epochMilliseconds(foundation::Clock::current().now());
  int64_t last = lastDigested.load();
  int64_t next = 0;
  do {
    next = now > last ? now : last + 1;
  } while (!lastDigested.compare_exchange_weak(last, next));
  return next;
}

}  // namespace

std::string NoteImageKey::make() {
  return TimeUitls::getCurrentTime_yyyyMM() + "/memo/" + sha1(std::to_string(nextDigestedMilliseconds())) + ".jpg";
}
