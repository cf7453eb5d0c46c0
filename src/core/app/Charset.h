// Text from outside in a known encoding: pages declare theirs, list files
// are UTF-8 (older lines may be Windows-1252).
#pragma once
#include <string>
#include <string_view>

namespace pingtide {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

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
