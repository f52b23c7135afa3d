/*
 * Runs the note search as a single query on the store's main context, filtering on the user, the
 * deletion flag and a substring of either content or title; an empty text returns at once without
 * querying.
 */
#include "library/note_search.h"

#include "platform/store/store.h"

std::vector<std::shared_ptr<Memo>> NoteSearch::find(const std::string& user_id, const std::string& text) {
  if (text.empty()) return {};
  return store::mainContext().findAll<Memo>(
      "user_id == %@ AND isdelete == %@ AND (content CONTAINS %@ OR title CONTAINS %@)", {user_id, false, text, text});
}
