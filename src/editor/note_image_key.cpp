#include "editor/note_image_key.h"

#include "plan/string_sha1.h"
#include "plan/time_uitls.h"

std::string NoteImageKey::make() {
  return TimeUitls::getCurrentTime_yyyyMM() + "/memo/" + sha1(TimeUitls::haomiao()) + ".jpg";
}
