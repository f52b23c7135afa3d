// Reply compression of the development service: gzip, only for replies worth it.
//
// Small replies (most API replies are a hundred bytes or so) cost more CPU to compress than they
// save on the wire, and images are compressed already; so only JSON and text bodies of at least
// kCompressFrom bytes are compressed, and only for a client that accepts gzip.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devserver {

constexpr std::size_t kCompressFrom = 1024;

// Whether an Accept-Encoding header value accepts gzip ("gzip", "x-gzip" or "*" with a q-value
// above 0; an explicit gzip entry wins over "*").
bool acceptsGzip(std::string_view acceptEncoding);

// Whether a body of this type and size is worth compressing.
bool worthCompressing(std::string_view contentType, std::size_t size);

// The bytes in the gzip format. Throws std::runtime_error when zlib fails.
std::string gzip(std::string_view bytes);

}  // namespace devserver
