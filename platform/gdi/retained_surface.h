#pragma once
// The retained-image surfaces every control host shares: a gdi memory context with a
// 32-bit colour bitmap, the colours, font and picture drawn into it, the picture boxes
// and the host surface's own state. A host derives from these and adds only what is its
// own (showing the image, input, logging); the hooks tell it when something changed.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/units.h"
#include "platform/control_host.h"
#include "platform/error.h"
#include "platform/gdi/gdi.h"

namespace vellumo {

// 0x00RRGGBB of a COLORREF (0x00BBGGRR).
std::uint32_t RgbFromColorRef(gdi::COLORREF c);

// Composites a picture (non-premultiplied ARGB) at (0, 0), natural size, onto a colour
// bitmap; an empty picture or a monochrome target draws nothing. At the view's scale the
// picture's sharpest rendition for it is drawn (Picture::ImageFor), enlarged pixel by
// pixel where it has none as fine.
void DrawPictureOnto(const gdi::BitmapView& target, const Picture& picture);

// The A8 alpha of what a transparent (BackStyle 0) host surface shows: the mask
// picture's alpha, but 0 where its pixel equals mask_colour_ref (a COLORREF) and outside
// the picture. width and height are device pixels, scale of them to a pixel of the
// picture; stride is the A8 row length in bytes.
void BuildShapeMask(const Picture& mask, std::uint32_t mask_colour_ref, int width, int height,
                    int stride, std::uint8_t* alpha, int scale = 1);

// A memory context with a 32-bit colour bitmap selected, scale device pixels to each of
// its pixels each way. The bitmap is at least 1 x 1 even when the logical size is 0, so
// the context always has a colour bitmap to draw on.
class RetainedImage {
public:
    RetainedImage(int width, int height, int scale = 1);
    ~RetainedImage();
    RetainedImage(const RetainedImage&) = delete;
    RetainedImage& operator=(const RetainedImage&) = delete;

    gdi::HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int scale() const { return scale_; }
    // The device pixels.
    gdi::BitmapView view() const { return gdi::GetBitmapPixels(bitmap_); }
    // The whole bitmap, including the one pixel kept for a logical size of 0.
    gdi::RECT BitmapRect() const { return {0, 0, std::max(width_, 1), std::max(height_, 1)}; }

    // New size; keeps the overlapping part at the top left and fills the rest with fill.
    // The context stays the same. Throws Error(Failed) and keeps the old image when the
    // new bitmap cannot be made.
    void Resize(int width, int height, gdi::COLORREF fill);
    // Another density, the image kept (each pixel enlarged as a block, or sampled when
    // the new scale is coarser). Throws as Resize does.
    void SetScale(int scale);

private:
    void Release();
    // A new bitmap of that size and scale, filled, then the old one's top-left copy_w x
    // copy_h pixels copied in.
    void Replace(int width, int height, int scale, gdi::COLORREF fill, int copy_w, int copy_h);

    int width_;
    int height_;
    int scale_;
    gdi::HDC dc_{};
    gdi::HBITMAP bitmap_{};
    gdi::HGDIOBJ original_{};
};

// What the host surface and the picture boxes share. Changed() tells the owner that the
// image may differ now (it is also called when hDC is handed out for drawing).
template <class Interface> class RetainedSurface : public Interface {
public:
    RetainedSurface(int width, int height, FontRef font, int scale = 1)
        : image_(width, height, scale), font_(std::move(font)) {
        gdi::SetBkColor(image_.dc(), gdi::TranslateOleColor(back_color_));
        gdi::SetTextColor(image_.dc(), gdi::TranslateOleColor(fore_color_));
        gdi::SetDCFont(image_.dc(), Spec());
        gdi::FillSolid(image_.dc(), image_.BitmapRect(), gdi::TranslateOleColor(back_color_));
    }

    gdi::HDC hDC() override {
        // The font object is shared and may have been changed in place since SetFont.
        gdi::SetDCFont(image_.dc(), Spec());
        Changed(); // the caller is about to draw on it
        return image_.dc();
    }

    void SetBackColor(std::uint32_t ole) override {
        back_color_ = ole;
        gdi::SetBkColor(image_.dc(), gdi::TranslateOleColor(ole));
        Repaint();
    }
    std::uint32_t BackColor() const override { return back_color_; }
    void SetForeColor(std::uint32_t ole) override {
        fore_color_ = ole;
        gdi::SetTextColor(image_.dc(), gdi::TranslateOleColor(ole));
    }
    std::uint32_t ForeColor() const override { return fore_color_; }
    // Text drawn on hDC and TextWidth/TextHeight use the same font, the default one
    // while Font is null.
    void SetFont(FontRef font) override {
        font_ = std::move(font);
        gdi::SetDCFont(image_.dc(), Spec());
    }
    FontRef Font() const override { return font_; }
    void SetRightToLeft(bool right_to_left) override { right_to_left_ = right_to_left; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    void SetMouseIcon(PictureRef icon) override { mouse_icon_ = std::move(icon); }
    void SetMousePointer(std::int16_t pointer) override { mouse_pointer_ = pointer; }
    void SetPicture(PictureRef picture) override {
        picture_ = std::move(picture);
        Repaint();
    }
    PictureRef Picture() const override { return picture_; }

    void Cls() override { Repaint(); }
    void Line(float x1, float y1, float x2, float y2) override {
        gdi::DrawLine(image_.dc(), RoundHalfEven(x1), RoundHalfEven(y1), RoundHalfEven(x2),
                      RoundHalfEven(y2), gdi::TranslateOleColor(fore_color_));
        Changed();
    }

    float ScaleWidth() const override { return static_cast<float>(image_.width()); }
    float ScaleHeight() const override { return static_cast<float>(image_.height()); }
    float TextWidth(std::string_view utf8) override {
        return static_cast<float>(gdi::GetTextService().Measure(Spec(), utf8).width);
    }
    float TextHeight(std::string_view utf8) override {
        return static_cast<float>(gdi::GetTextService().Measure(Spec(), utf8).height);
    }

    // The image's density, in device pixels to each of its pixels; its content is kept.
    virtual void SetDeviceScale(int scale) {
        if (scale == image_.scale()) {
            return;
        }
        image_.SetScale(scale);
        Changed();
    }

    bool Enabled() const { return enabled_; }
    bool RightToLeft() const { return right_to_left_; }
    std::int16_t MousePointer() const { return mouse_pointer_; }
    const PictureRef& MouseIcon() const { return mouse_icon_; }
    const RetainedImage& image() const { return image_; }

protected:
    virtual void Changed() {}
    FontSpec Spec() const { return font_ ? font_->spec() : FontSpec{}; }
    // Fills the image with BackColor, then draws Picture over it. Not Cls itself, so
    // that a host watching Cls sees only the caller's own calls.
    void Repaint() {
        gdi::FillSolid(image_.dc(), image_.BitmapRect(), gdi::TranslateOleColor(back_color_));
        if (picture_) {
            DrawPictureOnto(image_.view(), *picture_);
        }
        Changed();
    }
    void ResizeImage(int width, int height) {
        image_.Resize(width, height, gdi::TranslateOleColor(back_color_));
    }

    RetainedImage image_;

private:
    std::uint32_t back_color_ = 0x8000000F; // button face
    std::uint32_t fore_color_ = 0x80000012; // button text
    FontRef font_;
    bool right_to_left_ = false;
    bool enabled_ = true;
    PictureRef mouse_icon_;
    std::int16_t mouse_pointer_ = 0;
    PictureRef picture_;
};

// A hidden picture box; an auto-size box takes the size of each picture it is given
// (an empty picture, or none, leaves the size as it is).
class RetainedPictureBox : public RetainedSurface<PictureBoxSurface> {
public:
    RetainedPictureBox(int width, int height, bool auto_size, FontRef font, int scale = 1)
        : RetainedSurface(width, height, std::move(font), scale), auto_size_(auto_size) {}

    float LeftPixels() const override { return left_; }
    float TopPixels() const override { return top_; }
    float WidthPixels() const override { return static_cast<float>(image_.width()); }
    float HeightPixels() const override { return static_cast<float>(image_.height()); }
    void SetLeftPixels(float left) override { left_ = left; }
    void SetTopPixels(float top) override { top_ = top; }
    void SetToolTipText(const std::string& text) override { tool_tip_ = text; }
    void SetWhatsThisHelpID(std::int32_t id) override { help_id_ = id; }

    void SetPicture(PictureRef picture) override {
        if (auto_size_ && picture && picture->Handle() != 0) {
            ResizeImage(picture->pixel_width(), picture->pixel_height());
        }
        RetainedSurface::SetPicture(std::move(picture));
    }
    // A box holds only its picture over its colour: drawn again at the new density, so
    // that the picture's sharper rendition shows.
    void SetDeviceScale(int scale) override {
        if (scale == image_.scale()) {
            return;
        }
        image_.SetScale(scale);
        Repaint();
    }

    bool auto_size() const { return auto_size_; }
    const std::string& ToolTipText() const { return tool_tip_; }
    std::int32_t WhatsThisHelpID() const { return help_id_; }

private:
    bool auto_size_;
    float left_ = 0;
    float top_ = 0;
    std::string tool_tip_;
    std::int32_t help_id_ = 0;
};

// The host surface: the retained image plus its shape (BackStyle, MaskPicture,
// MaskColor), access keys and outer size in twips. ShapeChanged() follows a change of the
// shape's inputs, Resized() a change of the pixel size (the resize notification is the
// host's to send); TwipsPerPixelX/Y are the container's.
class RetainedUserControl : public RetainedSurface<UserControlSurface> {
public:
    RetainedUserControl(int width, int height, FontRef font, int scale = 1)
        : RetainedSurface(width, height, std::move(font), scale) {}

    float ScaleLeft() const override { return 0; }
    float ScaleTop() const override { return 0; }
    void SetBackStyle(std::int32_t style) override {
        back_style_ = style;
        ShapeChanged();
    }
    std::int32_t BackStyle() const override { return back_style_; }
    void SetMaskPicture(PictureRef picture) override {
        mask_picture_ = std::move(picture);
        ShapeChanged();
    }
    PictureRef MaskPicture() const override { return mask_picture_; }
    void SetMaskColor(std::uint32_t ole) override {
        mask_color_ = ole;
        ShapeChanged();
    }
    std::uint32_t MaskColor() const override { return mask_color_; }
    void SetAccessKeys(const std::string& keys) override { access_keys_ = keys; }
    std::string AccessKeys() const override { return access_keys_; }

    float WidthTwips() const override {
        return static_cast<float>(image_.width()) * TwipsPerPixelX();
    }
    float HeightTwips() const override {
        return static_cast<float>(image_.height()) * TwipsPerPixelY();
    }
    void SetWidthTwips(float twips) override {
        if (!(twips >= 0)) {
            throw Error(ErrorCode::InvalidValue, "a control's width cannot be negative");
        }
        Resize(PixelsFromTwips(twips, TwipsPerPixelX()), image_.height());
    }
    void SetHeightTwips(float twips) override {
        if (!(twips >= 0)) {
            throw Error(ErrorCode::InvalidValue, "a control's height cannot be negative");
        }
        Resize(image_.width(), PixelsFromTwips(twips, TwipsPerPixelY()));
    }

    // True while only the mask's drawn pixels show: BackStyle 0 with a mask picture. Without
    // one there is nothing to cut the shape from, so the whole image shows and a
    // transparent control with an empty skin keeps its caption visible.
    bool Shaped() const {
        return back_style_ == 0 && mask_picture_ && mask_picture_->Handle() != 0;
    }
    const std::string& access_keys() const { return access_keys_; }

protected:
    virtual void ShapeChanged() {}
    virtual void Resized() {}
    virtual float TwipsPerPixelX() const { return kTwipsPerPixel; }
    virtual float TwipsPerPixelY() const { return kTwipsPerPixel; }

private:
    void Resize(int width, int height) {
        if (width == image_.width() && height == image_.height()) {
            return;
        }
        ResizeImage(width, height);
        Resized();
    }

    std::int32_t back_style_ = 1;
    PictureRef mask_picture_;
    std::uint32_t mask_color_ = 0x00C0C0C0;
    std::string access_keys_;
};

} // namespace vellumo
