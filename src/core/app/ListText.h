// What may go into a line of a list file. Every text that reaches a list
// (a page title, an imported address, an edit field, a command argument)
// passes here, so no outside text can break a line and forge an entry.
#pragma once
#include <cstddef>
#include <string>

namespace pingtide {

// The longest line a list file reads back as one line (its reader takes
// lines through a 1000-byte buffer, and a 999-byte line leaves its line end
// behind as an empty line).
inline constexpr std::size_t kMaxListLine = 998;

// Every control character (C0, DEL, C1, and the Unicode line and paragraph
// separators) made a space; nothing else changes.
std::string ControlsToSpaces(const std::string& text);

// The text as one line: every control character (C0, DEL, C1, and the Unicode
// line and paragraph separators) becomes a space, and the text is cut to
// kMaxListLine bytes without splitting a UTF-8 sequence.
std::string OneLineText(const std::string& text);

// Whether url can stand as a list line as it is: not empty, at most
// kMaxListLine bytes, and no white space or control character in it.
bool IsOneLineUrl(const std::string& url);

}  // namespace pingtide
