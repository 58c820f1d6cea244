#pragma once
// Which character set a served page goes out with. A page that names its own (a byte-
// order mark, a <meta> charset or http-equiv, an XML declaration) is left to the engine;
// one that names none is sent as UTF-8 when its bytes are UTF-8, else as Windows-1252,
// which is what older pages without a declaration were written in.

#include <string>
#include <string_view>

namespace vellumo {

// True when the bytes start with a UTF-8 or UTF-16 byte-order mark.
bool StartsWithByteOrderMark(std::string_view bytes);

// True when the page declares its charset in markup: <meta charset=...>, <meta
// http-equiv="Content-Type" content="...; charset=...">, or an XML declaration with an
// encoding. Comments are skipped; the declaration may sit anywhere in the page.
bool DeclaresCharsetInMarkup(std::string_view bytes);

// The content type to serve a package entry with: MimeTypeForName(name), with
// "; charset=utf-8" or "; charset=windows-1252" added for an HTML or plain-text entry
// that declares no charset of its own.
std::string ServedContentType(std::string_view name, std::string_view bytes);

} // namespace vellumo
