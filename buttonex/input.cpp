// Pointer, keyboard and focus handling: placeholder until the picture/caption/input code
// lands.
#include "buttonex/button_ex.h"

namespace vellumo {

void ButtonEx::OnMouseDown(std::int16_t&, std::int16_t&, float&, float&) {}
void ButtonEx::OnMouseUp(std::int16_t&, std::int16_t&, float&, float&) {}
void ButtonEx::OnMouseMove(std::int16_t&, std::int16_t&, float&, float&) {}
void ButtonEx::OnClick() {}
void ButtonEx::OnAccessKeyPress(std::int16_t) {}
void ButtonEx::OnKeyDown(std::int16_t&, std::int16_t&) {}
void ButtonEx::OnKeyUp(std::int16_t&, std::int16_t&) {}
void ButtonEx::OnKeyPress(std::int16_t&) {}
void ButtonEx::OnGotFocus() {}
void ButtonEx::OnLostFocus() {}
void ButtonEx::OnAmbientChanged(std::string_view) {}
void ButtonEx::Timer1_Timer() {}

} // namespace vellumo
