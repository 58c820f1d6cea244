// Captions that are not valid UTF-8: the drawing, the caption's character count and the
// access-key scan must take the same bytes for each character, so nothing is dropped
// and the key is the character drawn underlined.

#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf8.h"
#include "tests/buttonex/fixture.h"

namespace vellumo {
namespace {

using testing::Rig;
using testing::SpyTextService;

struct DamagedCaption {
    const char* what;
    std::string caption;
    std::string drawn; // the caption as DrawStateA shows it, marker removed
    int underline;     // index in characters into drawn
    std::string key;   // the bytes the access key takes from the caption
};

TEST(DamagedCaption, DrawingCountAndAccessKeyAgree) {
    // Damaged bytes in octal, so that a letter after one is not read as one more hex
    // digit; U+FFFD is what the drawing shows for each of them.
    const DamagedCaption cases[] = {
        {"stray continuation after the key", "&a\200b", "a\uFFFDb", 0, "a"},
        {"stray continuation before the key", "\200&bc", "\uFFFDbc", 1, "b"},
        {"stray continuation as the key", "&\200b", "\uFFFDb", 0, "\200"},
        {"overlong form", "&\300\257x", "\uFFFD\uFFFDx", 0, "\300"},
        {"surrogate", "&\355\240\200z", "\uFFFD\uFFFD\uFFFDz", 0, "\355"},
        {"past U+10FFFF", "&\364\220\200\200!", "\uFFFD\uFFFD\uFFFD\uFFFD!", 0, "\364"},
        {"cut short at the end", "&\342\202", "\uFFFD\uFFFD", 0, "\342"},
        {"not a lead byte", "&\370y", "\uFFFDy", 0, "\370"},
        {"valid two-byte key", "&\303\274b\200", "\u00FCb\uFFFD", 0, "\u00FC"},
    };
    for (const DamagedCaption& c : cases) {
        SCOPED_TRACE(c.what);
        SpyTextService spy;
        Rig rig(200, 53);
        rig.button.SetPicture(nullptr);
        rig.button.SetCaption(c.caption);
        spy.draws.clear();
        rig.Redraw(ButtonState::Up);

        ASSERT_EQ(spy.draws.size(), 1u);
        EXPECT_EQ(spy.draws[0].text, c.drawn);
        EXPECT_EQ(spy.draws[0].underline, c.underline);
        const std::string key = rig.host.UserControl().AccessKeys();
        EXPECT_EQ(key, c.key);
        // Whatever the bytes, the key is the one character drawn underlined.
        const std::u32string drawn = DecodeUtf8(spy.draws[0].text);
        ASSERT_LT(static_cast<std::size_t>(c.underline), drawn.size());
        EXPECT_EQ(DecodeUtf8(key), std::u32string(1, drawn[c.underline]));
    }
}

} // namespace
} // namespace vellumo
