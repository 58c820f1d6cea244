// Picture drawing of the button: placeholder until the picture/caption/input code lands.
#include "buttonex/button_ex.h"

namespace vellumo {

void ButtonEx::DrawButtonPicture(std::int32_t /*state*/) {}

} // namespace vellumo
