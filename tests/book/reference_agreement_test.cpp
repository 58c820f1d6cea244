// The author checks and the reader's res: handler agree on every reference of the table
// (tests/book/reference_fixture.h): the book file a reference reaches as the checker reads
// it (the page's parse, then ResolveReference) is the one the handler serves for the
// address the engine asks for, and where one finds none the other serves none.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "book/reference.h"
#include "book/res_answer.h"
#include "platform/resource/res_writer.h"
#include "search/page_refs.h"
#include "search/page_text.h"
#include "tests/book/reference_fixture.h"

namespace vellumo {
namespace {

using testing::InAttribute;
using testing::kBookFiles;
using testing::kReferenceCases;

Bytes AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Served(const std::optional<Bytes>& body) {
    return body ? std::string(body->begin(), body->end()) : std::string();
}

class ReferenceAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& name : kBookFiles) {
            writer_.add(ResId::number(kResTypeBookFile), ResId::text(name), AsBytes(name));
        }
        package_ = ResourcePackage::parse(writer_.bytes());
    }

    // What the checker reaches: the page itself, a book file, or nothing ("").
    std::string Reached(const std::string& reference) const {
        const ReferenceTarget t = ResolveReference(reference);
        switch (t.kind) {
        case ReferenceTarget::Kind::SamePage:
            return "INDEX.HTM";
        case ReferenceTarget::Kind::Entry:
            return Served(package_.find_book_file(t.name));
        default:
            return "";
        }
    }

    res::ResWriter writer_;
    ResourcePackage package_;
};

TEST_F(ReferenceAgreement, TheCheckerReachesWhatTheHandlerServes) {
    // Every reference on a line of its own, read as the checker reads a page.
    std::string page = "<meta charset=\"utf-8\">\n";
    for (const auto& c : kReferenceCases) {
        page += "<a href=\"" + InAttribute(c.written) + "\">x</a>\n";
    }
    std::map<int, std::string> read;
    for (const PageReference& r : PageReferences(ParseHtmlPage(page, "INDEX.HTM"))) {
        read.emplace(r.line, r.target);
    }
    ASSERT_EQ(read.size(), kReferenceCases.size());

    int line = 2;
    for (const auto& c : kReferenceCases) {
        const std::string what = "reference \"" + c.written.substr(0, 40) + "\"";
        const std::string& as_read = read[line++];
        const std::string served = c.address && c.address->starts_with("res:")
                                       ? Served(AnswerResRequest(package_, *c.address).body)
                                       : std::string();
        EXPECT_EQ(served, c.serves) << what << ", the handler, at " << c.address.value_or("none");
        EXPECT_EQ(Reached(as_read), c.serves) << what << ", the checker";
        EXPECT_EQ(ResolveReference(as_read).kind == ReferenceTarget::Kind::Outside, c.leaves_book)
            << what;
    }
}

// Each file of the book is reached by its name, in any letter case, from a page below
// any folder: no name bookpack packs is out of the checker's or the handler's reach.
TEST_F(ReferenceAgreement, EveryBookFileIsReachedByItsOwnName) {
    for (const std::string& name : kBookFiles) {
        std::string escaped;
        for (const unsigned char c : name) {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += plain ? std::string(1, static_cast<char>(c)) : std::string(hex);
        }
        EXPECT_EQ(Reached(escaped), name) << escaped;
        EXPECT_EQ(Served(AnswerResRequest(package_, testing::kPageFolder + escaped).body), name)
            << escaped;
    }
}

} // namespace
} // namespace vellumo
