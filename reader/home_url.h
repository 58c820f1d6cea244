#pragma once
// The parts of the home URL that come from the file system, made safe to hand to the
// engine: a folder or file name may hold any byte but "/" and NUL, and some of those
// bytes mean something else in a URL.

#include <string>
#include <string_view>

namespace vellumo {

// text with "%", "#" and "?" percent-encoded, and every byte the engine would drop or
// rewrite on its own (control bytes, DEL, and every byte from 0x80 on, so that names
// that are not UTF-8 survive too). With keep_slashes false a "/" is encoded as well, for
// a part that must stay one path segment. Everything else, backslashes and blanks
// included, is kept as it is.
std::string EscapeUrlPathPart(std::string_view text, bool keep_slashes);

} // namespace vellumo
