// How the set-choice pop-ups and the set editor report the set they chose or saved.
//
// The receiver is the screen that opened them. Each message is delivered only when the receiver
// answers it: a receiver answers a message by overriding it; the defaults mean "not answered" and do
// nothing. Both messages run on the main thread, in this order when both are sent.
#pragma once

#include <memory>
#include <string>

#include "model/memo_set.h"

// The set a pop-up proposes or a choice confirms: its name and its course id.
struct SetChoice {
  std::string setName;
  std::string course_id;
  bool operator==(const SetChoice&) const = default;
};

class SetChoiceDelegate {
 public:
  virtual ~SetChoiceDelegate() = default;
  // The chosen or newly saved set.
  virtual void changetitleAction(const std::shared_ptr<MemoSet>& /*set*/) {}
  // The chosen, confirmed or saved set's name and course id.
  virtual void makeSure(const SetChoice& /*choice*/) {}
};
