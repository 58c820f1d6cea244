#pragma once
// What kind of file a book file is, by its name: the MIME type the reader serves it with,
// and whether it is a page (shown by the reader, checked for references, indexed for
// search).

#include <string_view>

namespace vellumo {

// MIME type by file-name extension (any case); "application/octet-stream" otherwise.
std::string_view MimeTypeForName(std::string_view name);

} // namespace vellumo
