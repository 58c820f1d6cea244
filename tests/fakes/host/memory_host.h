#pragma once
// An in-memory ControlHost for unit tests, drawing with the real gdi services.
//
//   vellumo::fakes::MemoryControlHost host;       // 1200 x 360 twips is NOT preset: 0 x 0
//   vellumo::ButtonEx button(host);               // adds its picture boxes and timer
//   button.Initialize(); button.InitProperties();
//   host.ClearLog();
//   button.SetBackColor(0x000000FF);
//   host.Log();          // {"UserControl.SetBackColor", "imgPicture.SetBackColor",
//                        //  "UserControl.SetPicture", "UserControl.SetMaskPicture",
//                        //  "UserControl.Cls", ..., "Container.PropertyChanged BackColor"}
//   host.UserControlImpl().Pixel(0, 0);           // COLORREF of the retained image
//
// Surfaces
// - Retained image: a gdi memory context holding a 32-bit colour bitmap of ScaleWidth x
//   ScaleHeight pixels. hDC() is that context; it stays the same across resizes.
// - Units: the host surface's Width/Height are twips; its pixel size is twips / 15 (the
//   twips per pixel of the container), rounded to the nearest pixel, halves to even.
//   Width() reads back the pixel size times 15, so a request of 1136.36 twips reads back
//   1140; every request is kept in WidthRequests()/HeightRequests(). A picture box's
//   Left/Top/Width/Height are pixels; AddPictureBox converts its design size from twips.
// - Cls fills the image with TranslateOleColor(BackColor), then draws Picture at (0, 0) in
//   its natural size, alpha-composited over the fill. SetBackColor and SetPicture do the
//   same (the image is re-made); a resize keeps the old pixels at the top left and fills
//   the new area.
// - Line(x1, y1, x2, y2): gdi::DrawLine in ForeColor, coordinates rounded to pixels.
// - hDC text colour follows ForeColor, background colour follows BackColor; defaults are
//   system button text (0x80000012) and button face (0x8000000F) on every surface.
// - SetFont also gives the context the font (gdi::SetDCFont); TextWidth/TextHeight
//   measure with gdi::GetTextService() in Font (the default FontSpec when Font is null).
// - An auto-size picture box (imgPicture) takes its picture's pixel size on SetPicture.
// - The host surface's resize notification is sent synchronously from SetWidth/SetHeight
//   when the pixel size changes (and a sink is set).
//
// Test controls
// - Reject(name): the setter or operation of that name ("Font", "BackColor", "Picture",
//   "MaskColor", "AccessKeys", "Enabled", "Width", "Cls", ...) throws
//   Error(InvalidValue) on every later call, before changing anything; Accept(name)
//   undoes it.
// - Log(): every setter and drawing operation of every surface, "<surface>.<Call>" (e.g.
//   "UserControl.SetFont", "imgPicture.SetPicture", "UserControl.Cls",
//   "UserControl.Line", "UserControl.Refresh"), container calls as
//   "Container.PropertyChanged <key>", "Container.OLEDrag" and timer calls as
//   "Timer1.SetEnabled"; ClearLog() empties it. ChangedKeys() lists only the keys of
//   PropertyChanged.
// - Container: SetAmbientFont, SetUserMode, SetUserModeThrows (the read throws
//   Error(Failed)), SetDisplayAsDefault (sends OnAmbientChanged("DisplayAsDefault") when
//   notify is true), SetTwipsPerPixel, SetCursorPos (screen pixels), SetClientOrigin
//   (screen position of the control's client (0, 0)), OLEDragCount.
// - Timer: MemoryTimer::Tick() runs the handler when the timer is enabled (returns
//   whether it ran).
// - Notifications(): the sink the control registered, for sending input.
// - ScreenView(behind): what the screen shows of the control: the retained image with
//   BackStyle 1; with BackStyle 0 only the pixels where MaskPicture has a pixel whose
//   colour differs from MaskColor (the others are `behind`). With no or an empty
//   MaskPicture the whole image shows, as on the GTK host.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_host.h"

namespace vellumo::fakes {

// A copy of some pixels, 0x00RRGGBB words, row-major.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// 0x00RRGGBB from a COLORREF (0x00BBGGRR) and back.
std::uint32_t RgbFromColorref(gdi::COLORREF c);
gdi::COLORREF ColorrefFromRgb(std::uint32_t rgb);

// A w x h picture filled with one 0x00RRGGBB colour (opaque bitmap).
PictureRef MakeSolidPicture(int width, int height, std::uint32_t rgb);
// A picture from 0xAARRGGBB words.
PictureRef MakeArgbPicture(PictureKind kind, int width, int height,
                           std::vector<std::uint32_t> argb);
// A bitmap picture that states its own HIMETRIC size.
PictureRef MakePictureWithHimetricSize(int width, int height, std::uint32_t rgb,
                                       std::int32_t himetric_width, std::int32_t himetric_height);

class MemoryControlHost;

// What the host surface and the picture boxes share: retained image, colours, log.
class MemorySurfaceState {
public:
    MemorySurfaceState(MemoryControlHost& host, std::string name, int width_px, int height_px);
    ~MemorySurfaceState();
    MemorySurfaceState(const MemorySurfaceState&) = delete;
    MemorySurfaceState& operator=(const MemorySurfaceState&) = delete;

    const std::string& name() const { return name_; }
    gdi::HDC dc() const { return dc_; }
    int width_px() const { return width_px_; }
    int height_px() const { return height_px_; }
    // Changes the bitmap size, keeping the old pixels at the top left.
    void Resize(int width_px, int height_px);
    // Fill with BackColor, then the picture.
    void Repaint();

    void Check(std::string_view call) const; // throws when call is rejected
    void Log(std::string_view call) const;

    std::uint32_t back_color = 0x8000000F;
    std::uint32_t fore_color = 0x80000012;
    FontRef font;
    PictureRef picture;
    bool right_to_left = false;
    bool enabled = true;
    PictureRef mouse_icon;
    std::int16_t mouse_pointer = 0;
    std::set<std::string, std::less<>> rejected;

    Image Snapshot() const;
    gdi::COLORREF Pixel(int x, int y) const { return gdi::GetPixel(dc_, x, y); }

private:
    MemoryControlHost& host_;
    std::string name_;
    gdi::HDC dc_;
    gdi::HBITMAP bitmap_;
    gdi::HBITMAP original_;
    int width_px_ = 0;
    int height_px_ = 0;
};

// Implements the Surface part of both kinds of surface.
template <class Base> class MemorySurface : public Base {
public:
    MemorySurface(MemoryControlHost& host, std::string name, int width_px, int height_px)
        : state_(host, std::move(name), width_px, height_px) {}

    MemorySurfaceState& state() { return state_; }
    const MemorySurfaceState& state() const { return state_; }
    void Reject(const std::string& call) { state_.rejected.insert(call); }
    void Accept(const std::string& call) { state_.rejected.erase(call); }
    gdi::COLORREF Pixel(int x, int y) const { return state_.Pixel(x, y); }
    Image Snapshot() const { return state_.Snapshot(); }
    bool Enabled() const { return state_.enabled; }
    bool RightToLeft() const { return state_.right_to_left; }
    PictureRef MouseIcon() const { return state_.mouse_icon; }
    std::int16_t MousePointer() const { return state_.mouse_pointer; }

    gdi::HDC hDC() override { return state_.dc(); }
    void SetBackColor(std::uint32_t ole) override;
    std::uint32_t BackColor() const override { return state_.back_color; }
    void SetForeColor(std::uint32_t ole) override;
    std::uint32_t ForeColor() const override { return state_.fore_color; }
    void SetFont(FontRef font) override;
    FontRef Font() const override { return state_.font; }
    void SetRightToLeft(bool right_to_left) override;
    void SetEnabled(bool enabled) override;
    void SetMouseIcon(PictureRef icon) override;
    void SetMousePointer(std::int16_t pointer) override;
    void SetPicture(PictureRef picture) override;
    PictureRef Picture() const override { return state_.picture; }
    void Cls() override;
    void Line(float x1, float y1, float x2, float y2) override;
    float ScaleWidth() const override { return static_cast<float>(state_.width_px()); }
    float ScaleHeight() const override { return static_cast<float>(state_.height_px()); }
    float TextWidth(std::string_view utf8) override;
    float TextHeight(std::string_view utf8) override;

protected:
    virtual void AfterSetPicture() {}
    MemorySurfaceState state_;
};

class MemoryPictureBox : public MemorySurface<PictureBoxSurface> {
public:
    MemoryPictureBox(MemoryControlHost& host, std::string name, int width_px, int height_px,
                     bool auto_size);

    float Left() const override { return left_; }
    float Top() const override { return top_; }
    float Width() const override { return static_cast<float>(state_.width_px()); }
    float Height() const override { return static_cast<float>(state_.height_px()); }
    void SetLeft(float left) override;
    void SetTop(float top) override;
    void SetToolTipText(const std::string& text) override;
    void SetWhatsThisHelpID(std::int32_t id) override;

    bool auto_size() const { return auto_size_; }
    const std::string& ToolTipText() const { return tool_tip_; }
    std::int32_t WhatsThisHelpID() const { return help_id_; }

private:
    void AfterSetPicture() override;
    bool auto_size_;
    float left_ = 0;
    float top_ = 0;
    std::string tool_tip_;
    std::int32_t help_id_ = 0;
};

class MemoryUserControl : public MemorySurface<UserControlSurface> {
public:
    explicit MemoryUserControl(MemoryControlHost& host);

    float ScaleLeft() const override { return 0; }
    float ScaleTop() const override { return 0; }
    void SetBackStyle(std::int32_t style) override;
    std::int32_t BackStyle() const override { return back_style_; }
    void SetMaskPicture(PictureRef picture) override;
    PictureRef MaskPicture() const override { return mask_picture_; }
    void SetMaskColor(std::uint32_t ole) override;
    std::uint32_t MaskColor() const override { return mask_color_; }
    void SetAccessKeys(const std::string& keys) override;
    std::string AccessKeys() const override { return access_keys_; }
    float Width() const override;
    float Height() const override;
    void SetWidth(float twips) override;
    void SetHeight(float twips) override;
    void Refresh() override;
    std::intptr_t hWnd() const override { return hwnd_; }

    const std::vector<float>& WidthRequests() const { return width_requests_; }
    const std::vector<float>& HeightRequests() const { return height_requests_; }
    int RefreshCount() const { return refresh_count_; }
    // See the header comment.
    Image ScreenView(std::uint32_t behind_rgb = 0x00FF00FF) const;

private:
    MemoryControlHost& host_;
    std::int32_t back_style_ = 1;
    PictureRef mask_picture_;
    std::uint32_t mask_color_ = 0x8000000F;
    std::string access_keys_;
    std::vector<float> width_requests_;
    std::vector<float> height_requests_;
    int refresh_count_ = 0;
    std::intptr_t hwnd_;
};

class MemoryTimer : public Timer {
public:
    MemoryTimer(MemoryControlHost& host, std::string name) : host_(host), name_(std::move(name)) {}
    void SetInterval(int milliseconds) override;
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }
    void OnTick(std::function<void()> handler) override { handler_ = std::move(handler); }
    // Runs the handler once if the timer is enabled; true when it ran.
    bool Tick();
    const std::string& name() const { return name_; }

private:
    MemoryControlHost& host_;
    std::string name_;
    int interval_ = 0;
    bool enabled_ = false;
    std::function<void()> handler_;
};

class MemoryContainer : public ContainerServices {
public:
    explicit MemoryContainer(MemoryControlHost& host);

    FontRef AmbientFont() override { return ambient_font_; }
    bool AmbientUserMode() override;
    bool AmbientDisplayAsDefault() override { return display_as_default_; }
    void PropertyChanged(std::string_view key) override;
    float TwipsPerPixelX() const override { return twips_per_pixel_x_; }
    float TwipsPerPixelY() const override { return twips_per_pixel_y_; }
    Point GetCursorPos() override { return cursor_; }
    Point ScreenToClient(std::intptr_t hwnd, Point screen) override;
    void OLEDrag() override;

    void SetAmbientFont(FontRef font) { ambient_font_ = std::move(font); }
    void SetUserMode(bool user_mode) { user_mode_ = user_mode; }
    void SetUserModeThrows(bool throws) { user_mode_throws_ = throws; }
    // Sends OnAmbientChanged("DisplayAsDefault") to the control when notify is true.
    void SetDisplayAsDefault(bool value, bool notify = true);
    void SetTwipsPerPixel(float x, float y) {
        twips_per_pixel_x_ = x;
        twips_per_pixel_y_ = y;
    }
    void SetCursorPos(Point screen) { cursor_ = screen; }
    void SetClientOrigin(Point screen) { client_origin_ = screen; }
    int OLEDragCount() const { return ole_drag_count_; }
    int UserModeReads() const { return user_mode_reads_; }
    const std::vector<std::string>& ChangedKeys() const { return changed_keys_; }
    void ClearChangedKeys() { changed_keys_.clear(); }
    // Called for every PropertyChanged, after it is logged.
    std::function<void(std::string_view)> on_property_changed;

private:
    MemoryControlHost& host_;
    FontRef ambient_font_;
    bool user_mode_ = true;
    bool user_mode_throws_ = false;
    bool display_as_default_ = false;
    float twips_per_pixel_x_ = 15;
    float twips_per_pixel_y_ = 15;
    Point cursor_{};
    Point client_origin_{};
    int ole_drag_count_ = 0;
    int user_mode_reads_ = 0;
    std::vector<std::string> changed_keys_;
};

class MemoryControlHost : public ControlHost {
public:
    MemoryControlHost();
    ~MemoryControlHost() override;

    UserControlSurface& UserControl() override { return *user_control_; }
    ContainerServices& Container() override { return *container_; }
    PictureBoxSurface& AddPictureBox(const std::string& name, float width_twips, float height_twips,
                                     bool auto_size) override;
    Timer& AddTimer(const std::string& name) override;
    void SetNotifications(ControlNotifications* sink) override { sink_ = sink; }

    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override;
    float Left() const override { return left_; }
    void SetLeft(float twips) override;
    float Top() const override { return top_; }
    void SetTop(float twips) override;

    // Typed access for tests.
    MemoryUserControl& UserControlImpl() { return *user_control_; }
    MemoryContainer& ContainerImpl() { return *container_; }
    // The picture box / timer of that name; throws Error(NotFound) when absent.
    MemoryPictureBox& PictureBox(std::string_view name);
    MemoryTimer& TimerNamed(std::string_view name);
    ControlNotifications* Notifications() const { return sink_; }

    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // Entries of Log() that start with prefix, in order.
    std::vector<std::string> LogStartingWith(std::string_view prefix) const;
    void Append(std::string entry) { log_.push_back(std::move(entry)); }

private:
    std::vector<std::string> log_;
    std::unique_ptr<MemoryContainer> container_;
    std::unique_ptr<MemoryUserControl> user_control_;
    std::vector<std::unique_ptr<MemoryPictureBox>> boxes_;
    std::vector<std::unique_ptr<MemoryTimer>> timers_;
    ControlNotifications* sink_ = nullptr;
    bool visible_ = true;
    float left_ = 0;
    float top_ = 0;
};

} // namespace vellumo::fakes
