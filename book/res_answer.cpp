#include "book/res_answer.h"

#include "book/address.h"
#include "book/charset.h"
#include "platform/error.h"

namespace vellumo {

ResAnswer AnswerResRequest(const ResourcePackage& package, std::string_view url) {
    ResAnswer answer;
    const std::optional<std::string> name = ResEntryName(url);
    if (!name) {
        answer.problem = "The address names no page of this book.";
        return answer;
    }
    answer.name = *name;
    try {
        answer.body = package.find_book_file(*name);
    } catch (const Error& e) {
        answer.problem = e.what();
        return answer;
    }
    if (!answer.body) {
        answer.problem = "This book has no page or picture named \"" + *name + "\".";
        return answer;
    }
    answer.content_type = ServedContentType(
        *name,
        std::string_view(reinterpret_cast<const char*>(answer.body->data()), answer.body->size()));
    return answer;
}

} // namespace vellumo
