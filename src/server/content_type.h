// The content type of a served file, from its extension or its first bytes.
#pragma once

#include <string>
#include <string_view>

namespace skill {

// The content type of a file named `name` holding `data`: from the
// extension when it is a known one, else sniffed from the first bytes
// (HTML, a few image formats, UTF-8 text, else
// "application/octet-stream").
std::string contentTypeFor(std::string_view name, std::string_view data);

}  // namespace skill
