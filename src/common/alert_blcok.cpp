/*
 * Builds an alert that is its own delegate and passes the index of the tapped button to a stored
 * block. The factory makes the shared object first and then registers it as its own delegate,
 * because a constructor cannot hand out a shared pointer to itself.
 */
#include "common/alert_blcok.h"

#include <vector>

namespace {

// Turns zero or one title into a list of other titles. An absent title gives an empty list, so the
// alert shows only the cancel button.
std::vector<std::string> othersOf(std::optional<std::string> other) {
  if (!other) return {};
  return {std::move(*other)};
}

}  // namespace

std::shared_ptr<AlertBlcok> AlertBlcok::initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
    std::string title, std::string message, std::string cancelButtonTitle, std::optional<std::string> otherButtonTitle,
    Block block) {
  auto alert = std::make_shared<AlertBlcok>(std::move(title), std::move(message), std::move(cancelButtonTitle),
                                            std::move(otherButtonTitle), std::move(block));
  alert->setDelegate(alert);  // held weakly: a shown alert is kept by the window
  return alert;
}

AlertBlcok::AlertBlcok(std::string title, std::string message, std::string cancelButtonTitle,
                       std::optional<std::string> otherButtonTitle, Block block)
    : ui::Alert(std::move(title), std::move(message), std::move(cancelButtonTitle),
                othersOf(std::move(otherButtonTitle))),
      block_(std::move(block)) {}

// After setBlock with an empty block, taps are ignored.
void AlertBlcok::alertView_clickedButtonAtIndex(ui::Alert&, int index) {
  if (block_) block_(index);
}
