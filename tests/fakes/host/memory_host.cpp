/*
 * Implements a control host that lives wholly in memory, so that tests can drive a control without
 * a display. Each surface setter or drawing call first passes a guard, which throws if the test
 * has rejected that call and otherwise logs it, and then goes to the shared retained surface that
 * does the drawing. Surfaces, timers and the container hold a reference back to the host and
 * append to its one log, so entries stand in call order across all of them. Resizes and ambient
 * changes go to the sink registered with the host and are dropped when there is none. No time
 * passes by itself: a timer's handler runs when a test calls Tick().
 */
#include "tests/fakes/host/memory_host.h"

#include <algorithm>
#include <cstddef>

#include "platform/error.h"

namespace vellumo::fakes {

// For example, 0x00FF8000 becomes 0x000080FF.
gdi::COLORREF ColorrefFromRgb(std::uint32_t rgb) {
    return RgbFromColorRef(rgb); // swapping red and blue is its own inverse
}

// The top byte of rgb is dropped and full alpha put in its place, so 0x00112233 is stored as
// 0xFF112233. The sides are widened before the product is taken, so it is not computed as an int.
PictureRef MakeSolidPicture(int width, int height, std::uint32_t rgb) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) *
                                        static_cast<std::size_t>(height),
                                    0xFF000000u | (rgb & 0xFFFFFF));
    return std::make_shared<const Picture>(PictureKind::Bitmap, width, height, std::move(argb));
}

PictureRef MakeArgbPicture(PictureKind kind, int width, int height,
                           std::vector<std::uint32_t> argb) {
    return std::make_shared<const Picture>(kind, width, height, std::move(argb));
}

// The HIMETRIC size is passed on as given and not checked against the pixel size, so a test can
// state one that disagrees with the pixels.
PictureRef MakePictureWithHimetricSize(int width, int height, std::uint32_t rgb,
                                       std::int32_t himetric_width, std::int32_t himetric_height) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) *
                                        static_cast<std::size_t>(height),
                                    0xFF000000u | (rgb & 0xFFFFFF));
    return std::make_shared<const Picture>(PictureKind::Bitmap, width, height, std::move(argb),
                                           himetric_width, himetric_height);
}

// ---- MemorySurface ----

template <class Base>
void MemorySurface<Base>::Guard(std::string_view call, std::string_view logged) const {
    // The check comes before both the log entry and the caller's base call, so a rejected call
    // leaves no trace in the log and no change in the surface. The lookup uses the bare name
    // ("Width"), while the log gets the full one ("SetWidth").
    if (rejected_.find(call) != rejected_.end()) {
        throw Error(ErrorCode::InvalidValue, name_ + " rejects " + std::string(call));
    }
    host_.Append(name_ + "." + std::string(logged));
}

template <class Base> void MemorySurface<Base>::GuardSetter(std::string_view property) const {
    Guard(property, "Set" + std::string(property));
}

// Copies the image at one word per control pixel, whatever the device scale. At scale 2, pixel (3,
// 1) is read from device column 6 of row 2; in a view 120 wide that is index 2 * 120 + 6 = 246.
// The mask drops the top byte, leaving 0x00RRGGBB.
template <class Base> Image MemorySurface<Base>::Snapshot() const {
    const RetainedImage& retained = this->image();
    const gdi::BitmapView view = retained.view();
    Image image;
    image.width = retained.width();
    image.height = retained.height();
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    // Each pixel by the top-left device pixel of its block.
    const int s = retained.scale();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.pixels.push_back(
                view.pixels[static_cast<std::size_t>(y * s) * view.width + x * s] & 0xFFFFFF);
        }
    }
    return image;
}

template <class Base> void MemorySurface<Base>::SetBackColor(std::uint32_t ole) {
    GuardSetter("BackColor");
    Base::SetBackColor(ole);
}

template <class Base> void MemorySurface<Base>::SetForeColor(std::uint32_t ole) {
    GuardSetter("ForeColor");
    Base::SetForeColor(ole);
    // Recorded last, so a colour that was rejected, or that the base threw on, is not listed.
    fore_colour_sets_.push_back(ole);
}

template <class Base> void MemorySurface<Base>::SetFont(FontRef font) {
    GuardSetter("Font");
    Base::SetFont(std::move(font));
}

template <class Base> void MemorySurface<Base>::SetRightToLeft(bool right_to_left) {
    GuardSetter("RightToLeft");
    Base::SetRightToLeft(right_to_left);
}

template <class Base> void MemorySurface<Base>::SetEnabled(bool enabled) {
    GuardSetter("Enabled");
    Base::SetEnabled(enabled);
}

template <class Base> void MemorySurface<Base>::SetMouseIcon(PictureRef icon) {
    GuardSetter("MouseIcon");
    Base::SetMouseIcon(std::move(icon));
}

template <class Base> void MemorySurface<Base>::SetMousePointer(std::int16_t pointer) {
    GuardSetter("MousePointer");
    Base::SetMousePointer(pointer);
}

template <class Base> void MemorySurface<Base>::SetPicture(PictureRef picture) {
    GuardSetter("Picture");
    Base::SetPicture(std::move(picture));
}

template <class Base> void MemorySurface<Base>::Cls() {
    Guard("Cls", "Cls");
    Base::Cls();
}

template <class Base> void MemorySurface<Base>::Line(float x1, float y1, float x2, float y2) {
    Guard("Line", "Line");
    Base::Line(x1, y1, x2, y2);
}

// The member templates are defined in this file, so other files can link against them only for the
// bases instantiated here. A surface on another base needs its own line.
template class MemorySurface<RetainedPictureBox>;
template class MemorySurface<RetainedUserControl>;

// ---- MemoryPictureBox ----

MemoryPictureBox::MemoryPictureBox(MemoryControlHost& host, std::string name, int width_px,
                                   int height_px, bool auto_size, int scale)
    : MemorySurface(host, std::move(name), width_px, height_px, auto_size, FontRef{}, scale) {}

void MemoryPictureBox::SetLeftPixels(float left) {
    GuardSetter("Left");
    RetainedPictureBox::SetLeftPixels(left);
}

void MemoryPictureBox::SetTopPixels(float top) {
    GuardSetter("Top");
    RetainedPictureBox::SetTopPixels(top);
}

void MemoryPictureBox::SetToolTipText(const std::string& text) {
    GuardSetter("ToolTipText");
    RetainedPictureBox::SetToolTipText(text);
}

void MemoryPictureBox::SetWhatsThisHelpID(std::int32_t id) {
    GuardSetter("WhatsThisHelpID");
    RetainedPictureBox::SetWhatsThisHelpID(id);
}

// ---- MemoryUserControl ----

MemoryUserControl::MemoryUserControl(MemoryControlHost& host)
    : MemorySurface(host, "UserControl", 0, 0, FontRef{}) {
    // Shared by every host in the process, so each control gets a different, nonzero handle:
    // 0x10000, then 0x10010, and so on.
    static std::intptr_t next_hwnd = 0x10000;
    hwnd_ = next_hwnd;
    next_hwnd += 0x10;
}

void MemoryUserControl::SetBackStyle(std::int32_t style) {
    GuardSetter("BackStyle");
    RetainedUserControl::SetBackStyle(style);
}

void MemoryUserControl::SetMaskPicture(PictureRef picture) {
    GuardSetter("MaskPicture");
    RetainedUserControl::SetMaskPicture(std::move(picture));
}

void MemoryUserControl::SetMaskColor(std::uint32_t ole) {
    GuardSetter("MaskColor");
    RetainedUserControl::SetMaskColor(ole);
}

void MemoryUserControl::SetAccessKeys(const std::string& keys) {
    GuardSetter("AccessKeys");
    RetainedUserControl::SetAccessKeys(keys);
}

void MemoryUserControl::SetWidthTwips(float twips) {
    GuardSetter("Width");
    // Kept before the base call, so a negative or NaN request that the base refuses is still
    // listed. One stopped by Reject("Width") is not, since the guard has thrown by then.
    width_requests_.push_back(twips);
    RetainedUserControl::SetWidthTwips(twips);
}

void MemoryUserControl::SetHeightTwips(float twips) {
    GuardSetter("Height");
    height_requests_.push_back(twips);
    RetainedUserControl::SetHeightTwips(twips);
}

void MemoryUserControl::Resized() {
    // The sink is called directly, so the control's handler runs to its end inside the setter that
    // changed the size.
    if (auto* sink = host_.Notifications()) {
        sink->OnResize();
    }
}

// Asked of the container on each call, so a later SetTwipsPerPixel applies from the next
// conversion on.
float MemoryUserControl::TwipsPerPixelX() const {
    return host_.ContainerImpl().TwipsPerPixelX();
}

float MemoryUserControl::TwipsPerPixelY() const {
    return host_.ContainerImpl().TwipsPerPixelY();
}

void MemoryUserControl::Refresh() {
    Guard("Refresh", "Refresh");
    // Counted and logged, with nothing repainted: the retained image is already what Pixel and
    // Snapshot read.
    ++refresh_count_;
}

Image MemoryUserControl::ScreenView(std::uint32_t behind_rgb) const {
    Image image = Snapshot();
    // This return must come first, because the code below dereferences MaskPicture().
    if (!Shaped()) {
        return image; // as on the GTK host: without a mask the whole image shows
    }
    const int width = image.width;
    // One byte per control pixel, with the width as row stride, so alpha[i] and image.pixels[i]
    // are the same pixel. The mask is applied at control pixels even when the device scale is
    // above 1.
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(width) * image.height);
    BuildShapeMask(*MaskPicture(), gdi::TranslateOleColor(MaskColor()), width, image.height, width,
                   alpha.data());
    // A partly see-through mask pixel shows here as a whole one.
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        if (alpha[i] == 0) {
            image.pixels[i] = behind_rgb;
        }
    }
    return image;
}

// Unlike Snapshot, this takes every device pixel: a 60 x 30 control at scale 2 gives a 120 x 60
// image.
Image MemoryUserControl::DeviceView() const {
    const gdi::BitmapView view = image().view();
    const int s = image().scale();
    Image device;
    device.width = image().width() * s;
    device.height = image().height() * s;
    for (int y = 0; y < device.height; ++y) {
        for (int x = 0; x < device.width; ++x) {
            device.pixels.push_back(view.pixels[static_cast<std::size_t>(y) * view.width + x] &
                                    0xFFFFFF);
        }
    }
    return device;
}

// ---- MemoryTimer ----

void MemoryTimer::SetInterval(int milliseconds) {
    // Logged before the check, so a refused negative interval still leaves an entry, unlike a
    // rejected surface call. The old interval stays in force.
    host_.Append(name_ + ".SetInterval");
    if (milliseconds < 0) {
        throw Error(ErrorCode::InvalidValue, "a timer interval cannot be negative");
    }
    interval_ = milliseconds;
}

void MemoryTimer::SetEnabled(bool enabled) {
    host_.Append(name_ + ".SetEnabled");
    enabled_ = enabled;
}

bool MemoryTimer::Tick() {
    // An enabled timer with interval 0 or no handler stays silent, though Enabled() still reads
    // true.
    if (!enabled_ || interval_ == 0 || !handler_) {
        return false;
    }
    // Without the copy, a handler that calls OnTick would destroy the function object it is
    // running in.
    auto handler = handler_; // the handler may replace itself
    handler();
    return true;
}

// ---- MemoryContainer ----

MemoryContainer::MemoryContainer(MemoryControlHost& host)
    : host_(host), ambient_font_(MakeFont()) {}

bool MemoryContainer::AmbientUserMode() {
    // Counted before the throw, so failed reads show in UserModeReads() too.
    ++user_mode_reads_;
    if (user_mode_throws_) {
        throw Error(ErrorCode::Failed, "UserMode cannot be read");
    }
    return user_mode_;
}

void MemoryContainer::PropertyChanged(std::string_view key) {
    host_.Append("Container.PropertyChanged " + std::string(key));
    changed_keys_.emplace_back(key);
    // The callback runs last, so it already finds the key in both the log and ChangedKeys().
    if (on_property_changed) {
        on_property_changed(key);
    }
}

// One client origin serves whatever window is asked about. With the origin at (100, 50), the
// screen point (130, 60) gives (30, 10).
Point MemoryContainer::ScreenToClient(std::intptr_t /*hwnd*/, Point screen) {
    return Point{screen.x - client_origin_.x, screen.y - client_origin_.y};
}

void MemoryContainer::OLEDrag() {
    host_.Append("Container.OLEDrag");
    ++ole_drag_count_;
}

void MemoryContainer::SetDisplayAsDefault(bool value, bool notify) {
    // Stored before the notification, so a control that reads AmbientDisplayAsDefault() in its
    // handler gets the new value. The notification goes out even when the value is unchanged.
    display_as_default_ = value;
    if (notify) {
        if (auto* sink = host_.Notifications()) {
            sink->OnAmbientChanged("DisplayAsDefault");
        }
    }
}

// ---- MemoryControlHost ----

MemoryControlHost::MemoryControlHost()
    : container_(std::make_unique<MemoryContainer>(*this)),
      user_control_(std::make_unique<MemoryUserControl>(*this)) {}

// Members go in reverse order of declaration: timers, boxes, the user control, then the container
// and the log. Keep that order in the class, since the user control reads its scale through the
// container.
MemoryControlHost::~MemoryControlHost() = default;

PictureBoxSurface& MemoryControlHost::AddPictureBox(const std::string& name, float width_twips,
                                                    float height_twips, bool auto_size) {
    const double tx = container_->TwipsPerPixelX();
    const double ty = container_->TwipsPerPixelY();
    // Held by pointer, so the returned reference stays valid when the vector grows. At 15 twips
    // per pixel, 480 twips make a box 32 pixels wide.
    boxes_.push_back(std::make_unique<MemoryPictureBox>(
        *this, name, PixelsFromTwips(width_twips, tx), PixelsFromTwips(height_twips, ty), auto_size,
        device_scale_));
    return *boxes_.back();
}

void MemoryControlHost::SetDeviceScale(int scale) {
    // Remembered as well as applied, since AddPictureBox hands it to boxes made later.
    device_scale_ = scale;
    user_control_->SetDeviceScale(scale);
    for (auto& box : boxes_) {
        box->SetDeviceScale(scale);
    }
}

Timer& MemoryControlHost::AddTimer(const std::string& name) {
    timers_.push_back(std::make_unique<MemoryTimer>(*this, name));
    return *timers_.back();
}

void MemoryControlHost::SetVisible(bool visible) {
    Append("Host.SetVisible");
    visible_ = visible;
}

// Kept exactly as given, with no rounding to pixels: 337.5 reads back as 337.5.
void MemoryControlHost::SetLeftTwips(float twips) {
    Append("Host.SetLeft");
    left_ = twips;
}

void MemoryControlHost::SetTopTwips(float twips) {
    Append("Host.SetTop");
    top_ = twips;
}

// Names are not checked for duplicates when boxes are added; the first one added under a name is
// the one found.
MemoryPictureBox& MemoryControlHost::PictureBox(std::string_view name) {
    for (auto& box : boxes_) {
        if (box->name() == name) {
            return *box;
        }
    }
    throw Error(ErrorCode::NotFound, "no picture box " + std::string(name));
}

MemoryTimer& MemoryControlHost::TimerNamed(std::string_view name) {
    for (auto& timer : timers_) {
        if (timer->name() == name) {
            return *timer;
        }
    }
    throw Error(ErrorCode::NotFound, "no timer " + std::string(name));
}

std::vector<std::string> MemoryControlHost::LogStartingWith(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& entry : log_) {
        // An entry shorter than the prefix simply does not match, and an empty prefix matches
        // every entry. The result holds copies, so it outlives ClearLog().
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(entry);
        }
    }
    return out;
}

} // namespace vellumo::fakes
