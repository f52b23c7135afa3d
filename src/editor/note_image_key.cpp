#include "editor/note_image_key.h"

#include "plan/epoch_sequence.h"
#include "plan/string_sha1.h"
#include "plan/time_uitls.h"

namespace {

// The milliseconds digested into the keys of the process.
EpochSequence digested;

}  // namespace

std::string NoteImageKey::make() {
  return TimeUitls::getCurrentTime_yyyyMM() + "/memo/" + sha1(std::to_string(digested.next())) + ".jpg";
}
