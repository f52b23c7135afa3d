// How the editor page refers to stored note images, and how a saved note refers to them instead.
//
// While a note is edited, an inserted photo is shown from its file in the image store by a file URL. A
// saved note must refer to it by the image base URL + its key, never by a file URL: the note goes to the
// server and to other phones.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// "file://" + the absolute path, every byte but letters, digits, "-._~/" percent-encoded, so that a data
// folder with spaces or Chinese characters still makes one valid URL.
std::string noteImageFileURL(const std::filesystem::path& file);

// `html` with every occurrence of "file://" + `storeFolder` + "/" replaced by `imageBaseURL` (which ends in
// "/"). The folder's path matches written plainly, percent-encoded (hex digits of either case) or in any
// mix, and an "&" also as the HTML entity "&amp;", as the page may hand it back.
std::string replaceStoredImageURLs(std::string_view html, const std::filesystem::path& storeFolder,
                                   std::string_view imageBaseURL);
