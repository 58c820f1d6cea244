/*
 * Turns the store's named strings into a reading state and back, and decides whether remembering
 * is on. Reading goes through small parsers that yield nothing for a missing or malformed value,
 * so a bad entry costs its own setting and leaves the rest readable. Writing uses the same key
 * names, which must stay in step with the reading side.
 */
#include "reader/reading_state.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "reader/zoom.h"

namespace vellumo {

namespace {

// Twips of a window side: more than a sliver (40 pixels), less than any screen holds.
constexpr double kMinSide = 600;
constexpr double kMaxSide = 32767.0 * 15;

std::optional<double> Number(const StateValues& values, const char* key) {
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    const std::string& text = it->second;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole string must be one number: "12px" stops early and is refused, and so are "inf" and
    // "nan", which from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> Flag(const StateValues& values, const char* key) {
    const auto it = values.find(key);
    if (it == values.end() || (it->second != "true" && it->second != "false"))
        return std::nullopt;
    return it->second == "true";
}

std::string Text(const StateValues& values, const char* key) {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

std::string Format(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// A page is an entry name of the book: one plain name, no path.
bool PlainName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name.find_first_of("/\\\n\r") == name.npos &&
           name != "." && name != "..";
}

} // namespace

ReadingState ReadingStateFromValues(const StateValues& values) {
    ReadingState state;
    const std::optional<double> width = Number(values, "width");
    const std::optional<double> height = Number(values, "height");
    // Width and height count only as a pair: with 9000 by 300 both stay unset, since 300 is below
    // kMinSide.
    if (width && height && *width >= kMinSide && *width <= kMaxSide && *height >= kMinSide &&
        *height <= kMaxSide) {
        state.width = static_cast<ui::Twips>(*width);
        state.height = static_cast<ui::Twips>(*height);
    }
    state.maximized = Flag(values, "maximized").value_or(true);
    state.full_screen = Flag(values, "full-screen").value_or(false);
    if (const std::optional<double> zoom = Number(values, "zoom"))
        state.zoom = NearestZoomStep(*zoom);
    const std::string page = Text(values, "page");
    // Title and scroll position belong to the page, so a name such as "../x" leaves all three at
    // their defaults.
    if (PlainName(page)) {
        state.page = page;
        state.title = Text(values, "title");
        if (const std::optional<double> y = Number(values, "scroll-y"); y && *y >= 0)
            state.scroll_y = *y;
    }
    return state;
}

StateValues ValuesFromReadingState(const ReadingState& state) {
    StateValues values;
    // Tests that both optionals are set, not that they are nonzero.
    if (state.width && state.height) {
        values["width"] = Format(*state.width);
        values["height"] = Format(*state.height);
    }
    values["maximized"] = state.maximized ? "true" : "false";
    values["full-screen"] = state.full_screen ? "true" : "false";
    values["zoom"] = Format(state.zoom);
    if (!state.page.empty()) {
        values["page"] = state.page;
        values["title"] = state.title;
        values["scroll-y"] = Format(state.scroll_y);
    }
    return values;
}

bool RememberWanted(int argc, const char* const* argv, const char* no_remember_env) {
    // Only the exact value "1" turns remembering off here; "0", "true" or an empty value leaves
    // the decision to the arguments.
    if (no_remember_env && std::string_view(no_remember_env) == "1")
        return false;
    // Starts at 1 because argv[0] is conventionally the program's name.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::string_view(argv[i]) == "--no-remember")
            return false;
    return true;
}

} // namespace vellumo
