#pragma once
// A bare picture box over one gdi colour bitmap, for exercising the block copies without
// a control host: BackColor fills the image, ForeColor sets the text colour, nothing else
// draws. A surface can also be made to hand out a context that is not valid, so that
// every copy from or to it fails.

#include <cstdint>
#include <vector>

#include "platform/control_host.h"
#include "platform/gdi/gdi.h"

namespace vellumo::testing {

class BitmapSurface : public PictureBoxSurface {
public:
    BitmapSurface(int width, int height) : width_(width), height_(height) {
        dc_ = gdi::CreateCompatibleDC({});
        bitmap_ = gdi::CreateCompatibleBitmap({}, width, height);
        previous_ = gdi::SelectObject(dc_, bitmap_);
        SetForeColor(fore_);
        SetBackColor(back_);
    }
    BitmapSurface(const BitmapSurface&) = delete;
    BitmapSurface& operator=(const BitmapSurface&) = delete;
    ~BitmapSurface() override {
        gdi::SelectObject(dc_, previous_);
        gdi::DeleteObject(bitmap_);
        gdi::DeleteDC(dc_);
    }

    // From now on hDC() returns a handle that no context has.
    void BreakContext() { broken_ = true; }

    // Sets pixels from rows of COLORREF values starting at (0, 0).
    void Paint(const std::vector<std::vector<gdi::COLORREF>>& rows) {
        for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
            for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
                gdi::SetPixel(dc_, x, y, rows[y][x]);
            }
        }
    }
    gdi::COLORREF At(int x, int y) const { return gdi::GetPixel(dc_, x, y); }

    gdi::HDC hDC() override { return broken_ ? gdi::HDC{0x7FFFFFF0} : dc_; }
    void SetBackColor(std::uint32_t ole) override {
        back_ = ole;
        gdi::SetBkColor(dc_, gdi::TranslateOleColor(ole));
        gdi::FillSolid(dc_, {0, 0, width_, height_}, gdi::TranslateOleColor(ole));
    }
    std::uint32_t BackColor() const override { return back_; }
    void SetForeColor(std::uint32_t ole) override {
        fore_ = ole;
        gdi::SetTextColor(dc_, gdi::TranslateOleColor(ole));
    }
    std::uint32_t ForeColor() const override { return fore_; }
    void SetFont(FontRef font) override { font_ = std::move(font); }
    FontRef Font() const override { return font_; }
    void SetRightToLeft(bool) override {}
    void SetEnabled(bool) override {}
    void SetMouseIcon(PictureRef) override {}
    void SetMousePointer(std::int16_t) override {}
    void SetPicture(PictureRef picture) override { picture_ = std::move(picture); }
    PictureRef Picture() const override { return picture_; }
    void Cls() override { SetBackColor(back_); }
    void Line(float, float, float, float) override {}
    float ScaleWidth() const override { return static_cast<float>(width_); }
    float ScaleHeight() const override { return static_cast<float>(height_); }
    float TextWidth(std::string_view) override { return 0; }
    float TextHeight(std::string_view) override { return 0; }

    float LeftPixels() const override { return 0; }
    float TopPixels() const override { return 0; }
    float WidthPixels() const override { return static_cast<float>(width_); }
    float HeightPixels() const override { return static_cast<float>(height_); }
    void SetLeftPixels(float) override {}
    void SetTopPixels(float) override {}
    void SetToolTipText(const std::string&) override {}
    void SetWhatsThisHelpID(std::int32_t) override {}

private:
    int width_;
    int height_;
    gdi::HDC dc_;
    gdi::HBITMAP bitmap_;
    gdi::HBITMAP previous_;
    bool broken_ = false;
    std::uint32_t back_ = 0x8000000F; // button face
    std::uint32_t fore_ = 0x80000012; // button text
    FontRef font_;
    PictureRef picture_;
};

} // namespace vellumo::testing
