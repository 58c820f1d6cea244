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
// - The retained images, colours, fonts, pictures, picture-box auto-size and the host
//   surface's shape and size are the shared RetainedPictureBox / RetainedUserControl
//   (platform/gdi/retained_surface.h), as on the GTK host; this host adds the test
//   controls below. hDC() is a memory context that stays the same across resizes.
// - Units: the host surface's pixel size is WidthTwips/HeightTwips divided by the
//   container's TwipsPerPixelX/Y (kTwipsPerPixel unless set), rounded to the nearest pixel, halves
//   to even; a negative or NaN request throws Error(InvalidValue). WidthTwips() reads back the
//   pixel size times that, so a request of 1136.36 twips reads back 1140; every request is kept in
//   WidthRequests()/HeightRequests(). AddPictureBox converts a picture box's design size from twips
//   to its pixels.
// - Cls, SetBackColor and SetPicture fill the image with TranslateOleColor(BackColor), then
//   draw Picture at (0, 0) in its natural size, alpha-composited over the fill (only Cls
//   logs "Cls"); a resize keeps the old pixels at the top left and fills the new area.
// - Line(x1, y1, x2, y2): gdi::DrawLine in ForeColor, ends rounded to pixels (halves to
//   even; a non-finite end reads 0).
// - hDC text colour follows ForeColor, background colour follows BackColor; defaults are
//   system button text (0x80000012) and button face (0x8000000F) on every surface. The
//   default MaskColor is 0x00C0C0C0.
// - The context's font is Font's (the default FontSpec when Font is null), set again on
//   every hDC() since the font object may change in place; TextWidth/TextHeight measure
//   with gdi::GetTextService() in that same font.
// - An auto-size picture box (imgPicture) takes its picture's pixel size on SetPicture.
// - The host surface's resize notification is sent synchronously from SetWidth/SetHeight
//   when the pixel size changes (and a sink is set).
// - SetDeviceScale(s): every surface, and every picture box added later, keeps its image at
//   s x s device pixels to its pixel (as the GTK host does on a dense screen); DeviceView()
//   copies the host surface's device pixels. Nothing is notified.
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
//   "Timer1.SetEnabled". Reject names and log entries name the property without its unit
//   (SetWidthTwips logs "UserControl.SetWidth", SetLeftPixels "imgPicture.SetLeft");
//   ClearLog() empties it. ChangedKeys() lists only the keys of
//   PropertyChanged; ForeColorSets() every fore colour a surface was given, in order.
// - Container: SetAmbientFont, SetUserMode, SetUserModeThrows (the read throws
//   Error(Failed)), SetDisplayAsDefault (sends OnAmbientChanged("DisplayAsDefault") when
//   notify is true), SetTwipsPerPixel, SetCursorPos (screen pixels), SetClientOrigin
//   (screen position of the control's client (0, 0)), OLEDragCount.
// - Timer: MemoryTimer::Tick() runs the handler when the timer is enabled with an
//   interval above 0, as a GTK timer would tick (returns whether it ran); a negative
//   interval throws Error(InvalidValue).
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
#include <utility>
#include <vector>

#include "platform/base/units.h"
#include "platform/control_host.h"
#include "platform/gdi/retained_surface.h"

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

// 0x00RRGGBB from a COLORREF (0x00BBGGRR), as the shared surface converts it, and back.
inline std::uint32_t RgbFromColorref(gdi::COLORREF c) {
    return RgbFromColorRef(c);
}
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

// The test hooks of a surface on top of the shared retained-image surface: its name in
// the log, rejected calls, and pixel access. Base is RetainedPictureBox or
// RetainedUserControl.
template <class Base> class MemorySurface : public Base {
public:
    template <class... Args>
    MemorySurface(MemoryControlHost& host, std::string name, Args&&... base_args)
        : Base(std::forward<Args>(base_args)...), host_(host), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void Reject(const std::string& call) { rejected_.insert(call); }
    void Accept(const std::string& call) { rejected_.erase(call); }
    gdi::COLORREF Pixel(int x, int y) const { return gdi::GetPixel(this->image().dc(), x, y); }
    Image Snapshot() const;
    // Every colour SetForeColor accepted, in order (ClearLog leaves it).
    const std::vector<std::uint32_t>& ForeColorSets() const { return fore_colour_sets_; }

    void SetBackColor(std::uint32_t ole) override;
    void SetForeColor(std::uint32_t ole) override;
    void SetFont(FontRef font) override;
    void SetRightToLeft(bool right_to_left) override;
    void SetEnabled(bool enabled) override;
    void SetMouseIcon(PictureRef icon) override;
    void SetMousePointer(std::int16_t pointer) override;
    void SetPicture(PictureRef picture) override;
    void Cls() override;
    void Line(float x1, float y1, float x2, float y2) override;

protected:
    // Throws Error(InvalidValue) when call is rejected, else logs "<name>.<logged>".
    void Guard(std::string_view call, std::string_view logged) const;
    // The same for the setter of a property: logged as "Set<property>".
    void GuardSetter(std::string_view property) const;

    MemoryControlHost& host_;

private:
    std::string name_;
    std::set<std::string, std::less<>> rejected_;
    std::vector<std::uint32_t> fore_colour_sets_;
};

class MemoryPictureBox : public MemorySurface<RetainedPictureBox> {
public:
    MemoryPictureBox(MemoryControlHost& host, std::string name, int width_px, int height_px,
                     bool auto_size, int scale = 1);

    void SetLeftPixels(float left) override;
    void SetTopPixels(float top) override;
    void SetToolTipText(const std::string& text) override;
    void SetWhatsThisHelpID(std::int32_t id) override;
};

class MemoryUserControl : public MemorySurface<RetainedUserControl> {
public:
    explicit MemoryUserControl(MemoryControlHost& host);

    void SetBackStyle(std::int32_t style) override;
    void SetMaskPicture(PictureRef picture) override;
    void SetMaskColor(std::uint32_t ole) override;
    void SetAccessKeys(const std::string& keys) override;
    void SetWidthTwips(float twips) override;
    void SetHeightTwips(float twips) override;
    void Refresh() override;
    std::intptr_t hWnd() const override { return hwnd_; }

    const std::vector<float>& WidthRequests() const { return width_requests_; }
    const std::vector<float>& HeightRequests() const { return height_requests_; }
    int RefreshCount() const { return refresh_count_; }
    // See the header comment.
    Image ScreenView(std::uint32_t behind_rgb = 0x00FF00FF) const;
    // The image's device pixels.
    Image DeviceView() const;

protected:
    void Resized() override;
    float TwipsPerPixelX() const override;
    float TwipsPerPixelY() const override;

private:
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
    // Runs the handler once if the timer is enabled with an interval; true when it ran.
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
    float twips_per_pixel_x_ = kTwipsPerPixel;
    float twips_per_pixel_y_ = kTwipsPerPixel;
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
    void SetDeviceScale(int scale);

    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override;
    float LeftTwips() const override { return left_; }
    void SetLeftTwips(float twips) override;
    float TopTwips() const override { return top_; }
    void SetTopTwips(float twips) override;
    void SetAccessibleName(const std::string& name) override { accessible_name_ = name; }
    std::string AccessibleName() const override { return accessible_name_; }
    void SetKeyboardFocusRing(bool on) override { focus_ring_ = on; }
    bool KeyboardFocusRing() const override { return focus_ring_; }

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
    std::string accessible_name_;
    bool focus_ring_ = false;
    bool visible_ = true;
    float left_ = 0;
    float top_ = 0;
    int device_scale_ = 1;
};

} // namespace vellumo::fakes
