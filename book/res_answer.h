#pragma once
// What the reader's res: handler answers a request with, decided without the engine, so
// that tests (and the author checks' agreement test) reach it plainly: the book file the
// address names and the content type to serve it with, or the problem to show instead.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/bytes.h"
#include "platform/resource/package.h"

namespace vellumo {

struct ResAnswer {
    std::optional<Bytes> body; // the book file, a view into the package
    std::string name;          // the entry name the address asks for; empty when none
    std::string content_type;  // of the body
    std::string problem;       // without a body: what the reader's message page says
};

// A damaged package is a problem to show, not an exception.
ResAnswer AnswerResRequest(const ResourcePackage& package, std::string_view url);

} // namespace vellumo
