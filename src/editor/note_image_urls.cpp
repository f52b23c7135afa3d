/*
 * Builds percent-encoded file URLs for stored note images. On save, it rewrites the file URLs that
 * point into the image store so that they use the image base URL. The rewrite walks the folder
 * path byte by byte through spells, which accepts each byte raw, as %XX or as &amp;, so a path the
 * page re-encoded still matches.
 */
#include "editor/note_image_urls.h"

namespace {

// The slash stays unencoded so the path keeps its separators.
bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the text at `pos` that spells `byte` (raw, "%XX" or, for "&", "&amp;"); 0 when none does.
size_t spells(std::string_view html, size_t pos, unsigned char byte) {
  if (pos >= html.size()) return 0;
  if (byte == '&' && html.substr(pos, 5) == "&amp;") return 5;
  if (static_cast<unsigned char>(html[pos]) == byte) return 1;
  if (html[pos] == '%' && pos + 2 < html.size()) {
    const int high = hexValue(html[pos + 1]);
    const int low = hexValue(html[pos + 2]);
    if (high >= 0 && low >= 0 && (high * 16 + low) == byte) return 3;
  }
  return 0;
}

// The length of the text at `pos` that spells `text`, or 0.
size_t spellsText(std::string_view html, size_t pos, std::string_view text) {
  // Every byte of `text` must be spelled in turn; "%2Fs" spells "/s" with length 4.
  size_t at = pos;
  for (char c : text) {
    const size_t n = spells(html, at, static_cast<unsigned char>(c));
    if (n == 0) return 0;
    at += n;
  }
  return at - pos;
}

}  // namespace

std::string noteImageFileURL(const std::filesystem::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Each byte of a multibyte character is encoded on its own; a space becomes "%20".
  for (unsigned char c : std::filesystem::absolute(file).string()) {
    if (isUnreserved(c)) {
      url += char(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

std::string replaceStoredImageURLs(std::string_view html, const std::filesystem::path& storeFolder,
                                   std::string_view imageBaseURL) {
  // Trailing slashes are trimmed and one added back, so "/s" and "/s/" both give "/s/".
  std::string folder = storeFolder.lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += '/';
  std::string out;
  out.reserve(html.size());
  size_t pos = 0;
  while (pos < html.size()) {
    const size_t found = html.find("file://", pos);
    if (found == std::string_view::npos) break;
    out.append(html.substr(pos, found - pos));
    const size_t length = spellsText(html, found + 7, folder);
    if (length > 0) {
      out.append(imageBaseURL);
      pos = found + 7 + length;
    } else {
      out.append("file://");
      pos = found + 7;
    }
  }
  out.append(html.substr(pos));
  return out;
}
