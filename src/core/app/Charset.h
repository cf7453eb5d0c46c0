// Text from outside in a known encoding: pages declare theirs, list files
// are UTF-8 (older lines may be Windows-1252).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pingtide {

// One character of UTF-8 text: its code point and how many bytes it takes.
struct Utf8Char {
    char32_t codePoint = 0;
    std::size_t length = 0;  // 0: the bytes there are no well-formed sequence
};

// The character at bytes[i] when a well-formed UTF-8 sequence starts there
// (no overlong forms, no surrogates, nothing past U+10FFFF, not cut short).
Utf8Char Utf8CharAt(std::string_view bytes, std::size_t i);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// The character byte stands for in Windows-1252; U+FFFD for the five
// bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
char32_t Windows1252Char(unsigned char byte);

// bytes in charset (a name as a page declares it, any letter case) as
// UTF-8. An empty or unknown charset, or UTF-8 itself: the bytes as they are
// when they are valid UTF-8, else read as Windows-1252. ISO-8859-1 and ASCII
// are read as Windows-1252, as browsers do. A byte the charset does not
// define becomes U+FFFD.
std::string DecodeToUtf8(std::string_view bytes, const std::string& charset);

// The charset parameter of a Content-Type value ("text/html;
// charset=ISO-8859-1"), or "".
std::string CharsetFromContentType(const std::string& contentType);

// The charset a page declares in its <meta charset="..."> or <meta
// http-equiv="Content-Type" content="...; charset=...">, or "" (a UTF-8 byte
// order mark counts as "utf-8").
std::string CharsetFromPage(std::string_view page);

// A line of a list file as text: the line itself when it is valid UTF-8,
// else its bytes read as Windows-1252. The file keeps the bytes.
std::string ListLineText(const std::string& bytes);

}  // namespace pingtide
