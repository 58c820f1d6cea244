#pragma once
// Captions written with "&" access keys ("&Close", "Fish && Chips") in GTK's mnemonic
// notation ("_Close", "Fish & Chips").

#include <string>
#include <string_view>

namespace vellumo::gtk {

// "&x" marks x (only the first such mark counts, as on the original platform), "&&" is a
// literal "&", a literal "_" is doubled; a trailing lone "&" is dropped.
std::string MnemonicFromCaption(std::string_view caption);

} // namespace vellumo::gtk
