/*
 * Replays short runs of key events through ToolbarKeys and checks which toolbar buttons they
 * click. KeyDown and KeyUp both answer whether that event is a click, and the object remembers a
 * pending Space between the two calls. So the order of events in a row matters, and the expected
 * list holds button indexes in click order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/toolbar_keys.h"

namespace vellumo {
namespace {

// One event: direction, the button it arrives on, the key code, and a modifier mask that rows may
// leave out when it is 0.
struct Key {
    bool down;
    int index;
    std::int16_t code;
    std::int16_t shift = 0;
};

constexpr std::int16_t kEnter = ToolbarKeys::kReturn;
constexpr std::int16_t kSpace = ToolbarKeys::kSpace;
// Separate bits of the shift mask. A nonzero mask on either half of a Space press is enough to
// stop the click.
constexpr std::int16_t kShift = 1, kCtrl = 2, kAlt = 4;

TEST(ToolbarKeys, SpaceAndEnterClickAsAPushButtonDoes) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        std::vector<int> clicks; // the buttons clicked, in order
    } cases[] = {
        {"Enter clicks as it goes down", {{true, 3, kEnter}, {false, 3, kEnter}}, {3}},
        {"a held Enter repeats",
         {{true, 0, kEnter}, {true, 0, kEnter}, {false, 0, kEnter}},
         {0, 0}},
        {"Space clicks as it comes up", {{true, 7, kSpace}, {false, 7, kSpace}}, {7}},
        {"a held Space clicks once",
         {{true, 1, kSpace}, {true, 1, kSpace}, {true, 1, kSpace}, {false, 1, kSpace}},
         {1}},
        {"Space going down alone does nothing", {{true, 2, kSpace}}, {}},
        {"Space up alone does nothing", {{false, 2, kSpace}}, {}},
        // Down on one button, up on another (the focus moved between): neither clicks.
        {"Space up on another button", {{true, 2, kSpace}, {false, 3, kSpace}}, {}},
        {"Tab between Space down and up",
         {{true, 2, kSpace}, {true, 2, 9}, {false, 3, kSpace}},
         {}},
        {"and the next Space clicks again",
         {{true, 2, kSpace}, {false, 3, kSpace}, {true, 3, kSpace}, {false, 3, kSpace}},
         {3}},
        // With a modifier the keys are someone else's (Ctrl+Enter, Alt+Space...).
        {"Shift+Enter", {{true, 0, kEnter, kShift}}, {}},
        {"Ctrl+Enter", {{true, 0, kEnter, kCtrl}}, {}},
        {"Alt+Space", {{true, 0, kSpace, kAlt}, {false, 0, kSpace, kAlt}}, {}},
        {"Space down with Ctrl, up without", {{true, 0, kSpace, kCtrl}, {false, 0, kSpace}}, {}},
        {"Space down without Shift, up with", {{true, 0, kSpace}, {false, 0, kSpace, kShift}}, {}},
        {"other keys", {{true, 0, 65}, {false, 0, 65}, {true, 0, 9}, {false, 0, 40}}, {}},
        {"Enter's up alone", {{false, 0, kEnter}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each row, because a row may end with Space still down and that must not
        // reach the next one.
        ToolbarKeys keys;
        std::vector<int> clicks;
        for (const Key& k : c.keys) {
            const bool click = k.down ? keys.KeyDown(k.index, k.code, k.shift)
                                      : keys.KeyUp(k.index, k.code, k.shift);
            // A repeated Enter adds its index again, hence {0, 0} for two downs.
            if (click)
                clicks.push_back(k.index);
        }
        EXPECT_EQ(clicks, c.clicks);
    }
}

} // namespace
} // namespace vellumo
