#include "tests/fakes/host/memory_host.h"

#include <algorithm>
#include <cmath>

#include "platform/error.h"

namespace vellumo::fakes {

std::uint32_t RgbFromColorref(gdi::COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
gdi::COLORREF ColorrefFromRgb(std::uint32_t rgb) {
    return RgbFromColorref(rgb);
}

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

PictureRef MakePictureWithHimetricSize(int width, int height, std::uint32_t rgb,
                                       std::int32_t himetric_width, std::int32_t himetric_height) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) *
                                        static_cast<std::size_t>(height),
                                    0xFF000000u | (rgb & 0xFFFFFF));
    return std::make_shared<const Picture>(PictureKind::Bitmap, width, height, std::move(argb),
                                           himetric_width, himetric_height);
}

namespace {

int RoundPixel(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Whole pixels of a twips extent, nearest (halves to even), never negative.
int PixelsFromTwips(float twips, float twips_per_pixel) {
    const double px = std::nearbyint(static_cast<double>(twips) / twips_per_pixel);
    return px > 0 ? static_cast<int>(px) : 0;
}

// Source-over of one 0xAARRGGBB pixel onto a 0x00RRGGBB pixel.
std::uint32_t Composite(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t a = src >> 24;
    if (a == 0xFF) {
        return src & 0xFFFFFF;
    }
    if (a == 0) {
        return dst;
    }
    auto mix = [a](std::uint32_t d, std::uint32_t s) {
        return (s * a + d * (255 - a) + 127) / 255;
    };
    const std::uint32_t r = mix((dst >> 16) & 0xFF, (src >> 16) & 0xFF);
    const std::uint32_t g = mix((dst >> 8) & 0xFF, (src >> 8) & 0xFF);
    const std::uint32_t b = mix(dst & 0xFF, src & 0xFF);
    return (r << 16) | (g << 8) | b;
}

} // namespace

// ---- MemorySurfaceState ----

MemorySurfaceState::MemorySurfaceState(MemoryControlHost& host, std::string name, int width_px,
                                       int height_px)
    : host_(host), name_(std::move(name)) {
    dc_ = gdi::CreateCompatibleDC(gdi::HDC{});
    width_px_ = std::max(width_px, 0);
    height_px_ = std::max(height_px, 0);
    bitmap_ = gdi::CreateBitmap(std::max(width_px_, 1), std::max(height_px_, 1), 1, 32, nullptr);
    original_ = gdi::SelectObject(dc_, bitmap_);
    gdi::SetTextColor(dc_, gdi::TranslateOleColor(fore_color));
    gdi::SetBkColor(dc_, gdi::TranslateOleColor(back_color));
    Repaint();
}

MemorySurfaceState::~MemorySurfaceState() {
    gdi::SelectObject(dc_, original_);
    gdi::DeleteObject(bitmap_);
    gdi::DeleteDC(dc_);
}

void MemorySurfaceState::Resize(int width_px, int height_px) {
    width_px = std::max(width_px, 0);
    height_px = std::max(height_px, 0);
    if (width_px == width_px_ && height_px == height_px_) {
        return;
    }
    const int old_w = width_px_;
    const int old_h = height_px_;
    gdi::HBITMAP fresh =
        gdi::CreateBitmap(std::max(width_px, 1), std::max(height_px, 1), 1, 32, nullptr);
    gdi::HDC scratch = gdi::CreateCompatibleDC(gdi::HDC{});
    gdi::HBITMAP scratch_old = gdi::SelectObject(scratch, fresh);
    gdi::FillSolid(scratch, gdi::RECT{0, 0, std::max(width_px, 1), std::max(height_px, 1)},
                   gdi::TranslateOleColor(back_color));
    gdi::BitBlt(scratch, 0, 0, std::min(old_w, width_px), std::min(old_h, height_px), dc_, 0, 0,
                gdi::SRCCOPY);
    gdi::SelectObject(scratch, scratch_old);
    gdi::DeleteDC(scratch);
    gdi::SelectObject(dc_, fresh);
    gdi::DeleteObject(bitmap_);
    bitmap_ = fresh;
    width_px_ = width_px;
    height_px_ = height_px;
}

void MemorySurfaceState::Repaint() {
    gdi::FillSolid(dc_, gdi::RECT{0, 0, std::max(width_px_, 1), std::max(height_px_, 1)},
                   gdi::TranslateOleColor(back_color));
    if (!picture || picture->Handle() == 0) {
        return;
    }
    gdi::BitmapView view = gdi::GetBitmapPixels(bitmap_);
    const int w = std::min(view.width, picture->pixel_width());
    const int h = std::min(view.height, picture->pixel_height());
    const auto src = picture->argb();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto& d = view.pixels[static_cast<std::size_t>(y) * view.width + x];
            d = Composite(d, src[static_cast<std::size_t>(y) * picture->pixel_width() + x]);
        }
    }
}

void MemorySurfaceState::Check(std::string_view call) const {
    if (rejected.find(call) != rejected.end()) {
        throw Error(ErrorCode::InvalidValue, name_ + " rejects " + std::string(call));
    }
}

void MemorySurfaceState::Log(std::string_view call) const {
    host_.Append(name_ + "." + std::string(call));
}

Image MemorySurfaceState::Snapshot() const {
    Image image;
    image.width = width_px_;
    image.height = height_px_;
    gdi::BitmapView view = gdi::GetBitmapPixels(bitmap_);
    image.pixels.reserve(static_cast<std::size_t>(width_px_) * height_px_);
    for (int y = 0; y < height_px_; ++y) {
        for (int x = 0; x < width_px_; ++x) {
            image.pixels.push_back(view.pixels[static_cast<std::size_t>(y) * view.width + x] &
                                   0xFFFFFF);
        }
    }
    return image;
}

// ---- MemorySurface ----

template <class Base> void MemorySurface<Base>::SetBackColor(std::uint32_t ole) {
    state_.Check("BackColor");
    state_.Log("SetBackColor");
    state_.back_color = ole;
    gdi::SetBkColor(state_.dc(), gdi::TranslateOleColor(ole));
    state_.Repaint();
}

template <class Base> void MemorySurface<Base>::SetForeColor(std::uint32_t ole) {
    state_.Check("ForeColor");
    state_.Log("SetForeColor");
    state_.fore_color = ole;
    gdi::SetTextColor(state_.dc(), gdi::TranslateOleColor(ole));
}

template <class Base> void MemorySurface<Base>::SetFont(FontRef font) {
    state_.Check("Font");
    state_.Log("SetFont");
    state_.font = std::move(font);
    gdi::SetDCFont(state_.dc(), state_.font ? state_.font->spec() : FontSpec{});
}

template <class Base> void MemorySurface<Base>::SetRightToLeft(bool right_to_left) {
    state_.Check("RightToLeft");
    state_.Log("SetRightToLeft");
    state_.right_to_left = right_to_left;
}

template <class Base> void MemorySurface<Base>::SetEnabled(bool enabled) {
    state_.Check("Enabled");
    state_.Log("SetEnabled");
    state_.enabled = enabled;
}

template <class Base> void MemorySurface<Base>::SetMouseIcon(PictureRef icon) {
    state_.Check("MouseIcon");
    state_.Log("SetMouseIcon");
    state_.mouse_icon = std::move(icon);
}

template <class Base> void MemorySurface<Base>::SetMousePointer(std::int16_t pointer) {
    state_.Check("MousePointer");
    state_.Log("SetMousePointer");
    state_.mouse_pointer = pointer;
}

template <class Base> void MemorySurface<Base>::SetPicture(PictureRef picture) {
    state_.Check("Picture");
    state_.Log("SetPicture");
    state_.picture = std::move(picture);
    AfterSetPicture();
    state_.Repaint();
}

template <class Base> void MemorySurface<Base>::Cls() {
    state_.Check("Cls");
    state_.Log("Cls");
    state_.Repaint();
}

template <class Base> void MemorySurface<Base>::Line(float x1, float y1, float x2, float y2) {
    state_.Check("Line");
    state_.Log("Line");
    gdi::DrawLine(state_.dc(), RoundPixel(x1), RoundPixel(y1), RoundPixel(x2), RoundPixel(y2),
                  gdi::TranslateOleColor(state_.fore_color));
}

template <class Base> float MemorySurface<Base>::TextWidth(std::string_view utf8) {
    return static_cast<float>(
        gdi::GetTextService().Measure(state_.font ? state_.font->spec() : FontSpec{}, utf8).width);
}

template <class Base> float MemorySurface<Base>::TextHeight(std::string_view utf8) {
    return static_cast<float>(
        gdi::GetTextService().Measure(state_.font ? state_.font->spec() : FontSpec{}, utf8).height);
}

template class MemorySurface<PictureBoxSurface>;
template class MemorySurface<UserControlSurface>;

// ---- MemoryPictureBox ----

MemoryPictureBox::MemoryPictureBox(MemoryControlHost& host, std::string name, int width_px,
                                   int height_px, bool auto_size)
    : MemorySurface<PictureBoxSurface>(host, std::move(name), width_px, height_px),
      auto_size_(auto_size) {}

void MemoryPictureBox::SetLeft(float left) {
    state_.Check("Left");
    state_.Log("SetLeft");
    left_ = left;
}

void MemoryPictureBox::SetTop(float top) {
    state_.Check("Top");
    state_.Log("SetTop");
    top_ = top;
}

void MemoryPictureBox::SetToolTipText(const std::string& text) {
    state_.Check("ToolTipText");
    state_.Log("SetToolTipText");
    tool_tip_ = text;
}

void MemoryPictureBox::SetWhatsThisHelpID(std::int32_t id) {
    state_.Check("WhatsThisHelpID");
    state_.Log("SetWhatsThisHelpID");
    help_id_ = id;
}

void MemoryPictureBox::AfterSetPicture() {
    // An auto-size box takes the picture's size; an empty picture or none leaves it.
    if (auto_size_ && state_.picture && state_.picture->Handle() != 0) {
        state_.Resize(state_.picture->pixel_width(), state_.picture->pixel_height());
    }
}

// ---- MemoryUserControl ----

MemoryUserControl::MemoryUserControl(MemoryControlHost& host)
    : MemorySurface<UserControlSurface>(host, "UserControl", 0, 0), host_(host) {
    static std::intptr_t next_hwnd = 0x10000;
    hwnd_ = next_hwnd;
    next_hwnd += 0x10;
}

void MemoryUserControl::SetBackStyle(std::int32_t style) {
    state_.Check("BackStyle");
    state_.Log("SetBackStyle");
    back_style_ = style;
}

void MemoryUserControl::SetMaskPicture(PictureRef picture) {
    state_.Check("MaskPicture");
    state_.Log("SetMaskPicture");
    mask_picture_ = std::move(picture);
}

void MemoryUserControl::SetMaskColor(std::uint32_t ole) {
    state_.Check("MaskColor");
    state_.Log("SetMaskColor");
    mask_color_ = ole;
}

void MemoryUserControl::SetAccessKeys(const std::string& keys) {
    state_.Check("AccessKeys");
    state_.Log("SetAccessKeys");
    access_keys_ = keys;
}

float MemoryUserControl::Width() const {
    return static_cast<float>(state_.width_px()) * host_.ContainerImpl().TwipsPerPixelX();
}

float MemoryUserControl::Height() const {
    return static_cast<float>(state_.height_px()) * host_.ContainerImpl().TwipsPerPixelY();
}

void MemoryUserControl::SetWidth(float twips) {
    state_.Check("Width");
    state_.Log("SetWidth");
    width_requests_.push_back(twips);
    const int px = PixelsFromTwips(twips, host_.ContainerImpl().TwipsPerPixelX());
    if (px == state_.width_px()) {
        return;
    }
    state_.Resize(px, state_.height_px());
    if (auto* sink = host_.Notifications()) {
        sink->OnResize();
    }
}

void MemoryUserControl::SetHeight(float twips) {
    state_.Check("Height");
    state_.Log("SetHeight");
    height_requests_.push_back(twips);
    const int px = PixelsFromTwips(twips, host_.ContainerImpl().TwipsPerPixelY());
    if (px == state_.height_px()) {
        return;
    }
    state_.Resize(state_.width_px(), px);
    if (auto* sink = host_.Notifications()) {
        sink->OnResize();
    }
}

void MemoryUserControl::Refresh() {
    state_.Check("Refresh");
    state_.Log("Refresh");
    ++refresh_count_;
}

Image MemoryUserControl::ScreenView(std::uint32_t behind_rgb) const {
    Image image = state_.Snapshot();
    // Without a mask there is nothing to cut the button's shape from, so it shows whole
    // (as the GTK host does), rather than vanishing with its caption.
    if (back_style_ != 0 || !mask_picture_ || mask_picture_->Handle() == 0) {
        return image;
    }
    const gdi::COLORREF mask_key = gdi::TranslateOleColor(mask_color_);
    const std::uint32_t key_rgb = RgbFromColorref(mask_key);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            bool shown = false;
            if (mask_picture_ && mask_picture_->Handle() != 0 && x < mask_picture_->pixel_width() &&
                y < mask_picture_->pixel_height()) {
                const std::uint32_t m =
                    mask_picture_
                        ->argb()[static_cast<std::size_t>(y) * mask_picture_->pixel_width() + x];
                // See-through pixels of an icon never show; others unless in the key colour.
                shown = (m >> 24) != 0 && (m & 0xFFFFFF) != key_rgb;
            }
            if (!shown) {
                image.pixels[static_cast<std::size_t>(y) * image.width + x] = behind_rgb;
            }
        }
    }
    return image;
}

// ---- MemoryTimer ----

void MemoryTimer::SetInterval(int milliseconds) {
    host_.Append(name_ + ".SetInterval");
    interval_ = milliseconds;
}

void MemoryTimer::SetEnabled(bool enabled) {
    host_.Append(name_ + ".SetEnabled");
    enabled_ = enabled;
}

bool MemoryTimer::Tick() {
    if (!enabled_ || !handler_) {
        return false;
    }
    auto handler = handler_; // the handler may replace itself
    handler();
    return true;
}

// ---- MemoryContainer ----

MemoryContainer::MemoryContainer(MemoryControlHost& host)
    : host_(host), ambient_font_(MakeFont()) {}

bool MemoryContainer::AmbientUserMode() {
    ++user_mode_reads_;
    if (user_mode_throws_) {
        throw Error(ErrorCode::Failed, "UserMode cannot be read");
    }
    return user_mode_;
}

void MemoryContainer::PropertyChanged(std::string_view key) {
    host_.Append("Container.PropertyChanged " + std::string(key));
    changed_keys_.emplace_back(key);
    if (on_property_changed) {
        on_property_changed(key);
    }
}

Point MemoryContainer::ScreenToClient(std::intptr_t /*hwnd*/, Point screen) {
    return Point{screen.x - client_origin_.x, screen.y - client_origin_.y};
}

void MemoryContainer::OLEDrag() {
    host_.Append("Container.OLEDrag");
    ++ole_drag_count_;
}

void MemoryContainer::SetDisplayAsDefault(bool value, bool notify) {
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

MemoryControlHost::~MemoryControlHost() = default;

PictureBoxSurface& MemoryControlHost::AddPictureBox(const std::string& name, float width_twips,
                                                    float height_twips, bool auto_size) {
    const double tx = container_->TwipsPerPixelX();
    const double ty = container_->TwipsPerPixelY();
    boxes_.push_back(std::make_unique<MemoryPictureBox>(*this, name, RoundPixel(width_twips / tx),
                                                        RoundPixel(height_twips / ty), auto_size));
    return *boxes_.back();
}

Timer& MemoryControlHost::AddTimer(const std::string& name) {
    timers_.push_back(std::make_unique<MemoryTimer>(*this, name));
    return *timers_.back();
}

void MemoryControlHost::SetVisible(bool visible) {
    Append("Host.SetVisible");
    visible_ = visible;
}

void MemoryControlHost::SetLeft(float twips) {
    Append("Host.SetLeft");
    left_ = twips;
}

void MemoryControlHost::SetTop(float twips) {
    Append("Host.SetTop");
    top_ = twips;
}

MemoryPictureBox& MemoryControlHost::PictureBox(std::string_view name) {
    for (auto& box : boxes_) {
        if (box->state().name() == name) {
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
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(entry);
        }
    }
    return out;
}

} // namespace vellumo::fakes
