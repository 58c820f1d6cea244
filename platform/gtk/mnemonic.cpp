/*
 * Rewrites a caption in one pass from left to right, looking at most one character ahead.
 */
#include "platform/gtk/mnemonic.h"

namespace vellumo::gtk {

std::string MnemonicFromCaption(std::string_view caption) {
    std::string out;
    bool marked = false;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c == '_') {
            out += "__";
        } else if (c != '&') {
            out.push_back(c);
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out.push_back('&');
            ++i;
        } else if (i + 1 < caption.size()) {
            // An "&" before "_" marks nothing and leaves the mark for a later "&": "&_x" becomes
            // "__x".
            if (!marked && caption[i + 1] != '_') {
                out.push_back('_');
                marked = true;
            }
        }
    }
    return out;
}

} // namespace vellumo::gtk
