// How every note-showing screen renders note HTML: the one option set and its block-flush callback.
//
// Each screen builds a fresh option set whenever it fills a cell or card; the screens differ only in the
// largest image size (and in whether an image tap does anything, see note_display.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/html/attributed_string.h"
#include "platform/html/renderer.h"

// The block-flush callback: each inline child of the block whose attachment is strictly taller than
// twice the child's font size becomes a block of its own, its lines exactly the attachment's height.
// Children without an attachment (height 0) stay as they are.
void promoteTallInlineImages(html::Element& block);

struct NoteRenderOptions {
  float textSizeMultiplier = 1.3f;
  graphics::Size maxImageSize;  // larger images are scaled down to fit, keeping their aspect ratio
  std::string defaultFontFamily = "Times New Roman";
  std::string linkColor = "purple";  // HTML colour names
  std::string highlightedLinkColor = "red";
  std::function<void(html::Element&)> willFlushBlock = promoteTallInlineImages;

  // The option set with that largest image size.
  static NoteRenderOptions withMaxImageSize(graphics::Size size);
  // The renderer's options.
  html::Options rendererOptions() const;
};

// Parses the HTML text's UTF-8 bytes with the options.
std::shared_ptr<const html::AttributedString> renderNoteHtml(const std::string& htmlText,
                                                             const NoteRenderOptions& options);
