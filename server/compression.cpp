/*
 * Decides whether a reply gets gzip and produces it. acceptsGzip walks an Accept-Encoding value
 * entry by entry and uses qualityOf for each entry's q parameter. worthCompressing checks the
 * media type and the size against kCompressFrom. gzip runs a single zlib deflate pass over the
 * whole body. None of them keeps state, so they can be called in any order.
 */
#include "server/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace devserver {

namespace {

// Casting to unsigned char keeps std::isspace defined for bytes above 127.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Compares ASCII letters case-insensitively. The size check comes first, so std::equal never reads
// past the end of b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The q-value of one "coding;param;..." entry: 1 unless a "q=" parameter says otherwise.
double qualityOf(std::string_view parameters) {
  // Parameters are split at ';' and the first "q=" found decides. For example, " level=1; q=0.5"
  // skips "level=1" and returns 0.5.
  while (!parameters.empty()) {
    const std::size_t semicolon = parameters.find(';');
    const std::string_view parameter = trimmed(parameters.substr(0, semicolon));
    parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
    if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=') {
      const std::string value(trimmed(parameter.substr(2)));
      char* end = nullptr;
      const double q = std::strtod(value.c_str(), &end);
      // The whole value must parse as a number; "q=" or "q=0.5x" yields 0, which the caller reads
      // as not accepted.
      return end == value.c_str() + value.size() && !value.empty() ? q : 0.0;
    }
  }
  return 1.0;
}

}  // namespace

bool acceptsGzip(std::string_view acceptEncoding) {
  // The optionals tell "not mentioned" apart from "mentioned with q=0", so an explicit gzip entry
  // can override "*".
  std::optional<bool> gzip, any;
  while (!acceptEncoding.empty()) {
    const std::size_t comma = acceptEncoding.find(',');
    const std::string_view entry = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const std::size_t semicolon = entry.find(';');
    const std::string_view coding = trimmed(entry.substr(0, semicolon));
    const double q = semicolon == std::string_view::npos ? 1.0 : qualityOf(entry.substr(semicolon + 1));
    // A later entry for the same coding overwrites an earlier one. For example, "gzip;q=0, *" sets
    // gzip=false and any=true, and the result is false.
    if (equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")) gzip = q > 0;
    else if (coding == "*") any = q > 0;
  }
  return gzip.value_or(any.value_or(false));
}

bool worthCompressing(std::string_view contentType, std::size_t size) {
  // Parameters are dropped before the type is matched, so "text/html; charset=utf-8" is judged as
  // "text/html".
  const std::string_view type = trimmed(contentType.substr(0, contentType.find(';')));
  const bool text = type.starts_with("text/") || equalsIgnoringCase(type, "application/json");
  // With kCompressFrom at 1024, a 1023-byte JSON body is not compressed and a 1024-byte one is.
  return text && size >= kCompressFrom;
}

std::string gzip(std::string_view bytes) {
  z_stream stream{};
  // Window bits 15 plus 16 select a 32 KiB window with the gzip header and trailer instead of the
  // zlib wrapper.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start");
  }
  // deflateBound gives the largest output this stream can produce for the input, so a single
  // deflate call with Z_FINISH has room to finish.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // Shrinks the buffer to the bytes actually written; this happens before the result check, so the
  // size is right on success.
  out.resize(stream.total_out);
  // The stream is freed before any throw, so zlib's state does not leak on failure.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("gzip: cannot compress");
  return out;
}

}  // namespace devserver
