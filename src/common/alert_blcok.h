// An alert that reports the tapped button's index to a block: the cancel button is index 0 and the one
// other button, when given, index 1. The alert is its own delegate; the caller shows it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/alert.h"

class AlertBlcok final : public ui::Alert, public ui::AlertDelegate {
 public:
  using Block = std::function<void(int index)>;

  static std::shared_ptr<AlertBlcok> initWithTitle_message_cancelButtonTitle_otherButtonTitles_block(
      std::string title, std::string message, std::string cancelButtonTitle,
      std::optional<std::string> otherButtonTitle, Block block);

  AlertBlcok(std::string title, std::string message, std::string cancelButtonTitle,
             std::optional<std::string> otherButtonTitle, Block block);

  const Block& block() const { return block_; }
  void setBlock(Block block) { block_ = std::move(block); }

  // Runs the block with the index.
  void alertView_clickedButtonAtIndex(ui::Alert& alert, int index) override;

 private:
  Block block_;
};
