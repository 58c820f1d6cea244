#pragma once
// The fonts a book's text needs on a Debian system, so that its package can recommend
// them: a page or title in Japanese, Arabic or Devanagari shows boxes where no font has
// the script. Debian 12's packages: fonts-noto-cjk (Chinese, Japanese, Korean),
// fonts-noto-core (every other living script, and many historic ones), and
// fonts-noto-color-emoji. Latin, Greek and Cyrillic need none: every desktop has them.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::bookpack {

class FontNeeds {
public:
    // Notes the scripts of a UTF-8 text. Safe to call from several threads at once.
    void add(std::string_view utf8);
    // The packages the texts so far need, in a fixed order.
    std::vector<std::string> packages() const;

private:
    std::atomic<unsigned> needed_{0};
};

} // namespace vellumo::bookpack
