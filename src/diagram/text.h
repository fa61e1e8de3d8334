// Text made safe for the diagram formats: valid UTF-8 without control
// characters, and the escapings of Graphviz's HTML-like labels and quoted
// strings. Internal to the diagram module.
#pragma once

#include <string>
#include <string_view>

namespace vintrel::diagram {

// `text` with every byte that starts no valid UTF-8 character replaced by
// U+FFFD and every control character (line ends included) by a blank.
std::string CleanText(std::string_view text);

// CleanText, then & < > " ' as character references: text for a Graphviz
// HTML-like label, which is read as XML.
std::string LabelText(std::string_view text);

// CleanText inside double quotes, with " and \ escaped: a Graphviz quoted
// string whose escapes (\N, \G, ...) print as written.
std::string DotString(std::string_view text);

}  // namespace vintrel::diagram
