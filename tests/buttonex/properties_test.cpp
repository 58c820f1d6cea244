// Properties of ButtonEx: defaults, each setter's steps and their order, rejected
// pass-ons, access keys, and the setters with their own redraw rules.
#include <functional>

#include "buttonex/properties.h"
#include "tests/buttonex/fixture.h"

namespace vellumo::testing {
namespace {

bool IsEmptyPicture(const PictureRef& p) {
    return p && p->Handle() == 0;
}

TEST(ButtonExDefaults, NewInstanceReadsBackEveryDefault) {
    Rig rig;
    ButtonEx& b = rig.button;
    EXPECT_EQ(b.AllowDefault(), kTrue);
    EXPECT_EQ(b.AllowFocus(), kTrue);
    EXPECT_EQ(b.Appearance(), 1);
    EXPECT_EQ(b.BackColor(), 0x8000000Fu);
    EXPECT_EQ(b.BorderStyle(), 1);
    EXPECT_EQ(b.Caption(), "ButtonEx1");
    EXPECT_EQ(b.CaptionOffsetX(), 0);
    EXPECT_EQ(b.CaptionOffsetY(), 0);
    EXPECT_EQ(b.Enabled(), kTrue);
    EXPECT_EQ(b.ForeColor(), 0x80000012u);
    EXPECT_EQ(b.Font(), rig.container().AmbientFont()); // the ambient object itself
    EXPECT_EQ(b.HighlightColor(), 0x80000012u);
    EXPECT_EQ(b.HighlightPicture(), kFalse);
    EXPECT_EQ(b.MousePointer(), 0);
    EXPECT_EQ(b.OLEDropMode(), 0);
    EXPECT_EQ(b.PictureOffsetX(), 0);
    EXPECT_EQ(b.PictureOffsetY(), 0);
    EXPECT_EQ(b.RightToLeft(), kFalse);
    EXPECT_EQ(b.Style(), 0);
    EXPECT_EQ(b.ToolTipText(), "");
    EXPECT_EQ(b.TransparentColor(), 0x00FF0000u);
    EXPECT_EQ(b.Value(), 1);
    EXPECT_EQ(b.WhatsThisHelpID(), 0);
    // Empty picture objects, not "no picture".
    for (const PictureRef& p : {b.MouseIcon(), b.Picture(), b.PictureDisabled(), b.PictureDown(),
                                b.PictureFocus(), b.PictureOver(), b.SkinDisabled(), b.SkinDown(),
                                b.SkinFocus(), b.SkinOver(), b.SkinUp()}) {
        EXPECT_TRUE(IsEmptyPicture(p));
    }
    // Each new-instance picture is its own object.
    EXPECT_NE(b.Picture(), b.SkinUp());
    // The last redraw came from Value: Up.
    EXPECT_EQ(rig.current_state(), ButtonState::Up);
    EXPECT_EQ(b.hDC(), rig.uc().hDC());
    EXPECT_EQ(b.hWnd(), rig.uc().hWnd());
    EXPECT_EQ(rig.uc().MaskColor(), 0x00FF0000u);
    EXPECT_EQ(rig.img().BackColor(), 0x8000000Fu);
}

TEST(ButtonExDefaults, BeforePropertiesEveryMemberIsZero) {
    {
        MemoryControlHost host;
        ButtonEx fresh(host);
        EXPECT_EQ(ButtonExPeer::CurrentState(fresh), ButtonState::Down);
        EXPECT_EQ(ButtonExPeer::FocusCue(fresh), kFalse);
    }
    Rig rig(false);
    ButtonEx& b = rig.button;
    EXPECT_EQ(b.AllowDefault(), kFalse);
    EXPECT_EQ(b.Appearance(), 0);
    EXPECT_EQ(b.Caption(), "");
    EXPECT_EQ(b.Value(), 0);
    EXPECT_EQ(b.Picture(), nullptr);
    EXPECT_EQ(b.Font(), nullptr);
    // Initialize's size change is handled as any resize: drawn Up.
    EXPECT_EQ(rig.current_state(), ButtonState::Up);
    EXPECT_EQ(ButtonExPeer::LastHoverEvent(b), HoverEvent::None);
    // Initialize set the size: 1200 x 360 twips.
    EXPECT_EQ(rig.uc().WidthTwips(), 1200);
    EXPECT_EQ(rig.uc().HeightTwips(), 360);
    auto& timer = rig.host.TimerNamed("Timer1");
    EXPECT_EQ(timer.Interval(), 1);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(rig.host.PictureBox("pictTempHighlight").WidthPixels(), 81);
    EXPECT_EQ(rig.host.PictureBox("pictTempDestination").HeightPixels(), 33);
}

TEST(ButtonExDefaults, PropertyTableMatchesTheNewInstance) {
    Rig rig;
    // Spot checks against the getters: the table is what a designer would show.
    EXPECT_EQ(kButtonExProperties.size(), 34u);
    EXPECT_EQ(FindButtonExProperty("TransparentColor")->default_number,
              static_cast<std::int64_t>(rig.button.TransparentColor()));
    EXPECT_EQ(FindButtonExProperty("Caption")->default_text, rig.button.Caption());
    EXPECT_EQ(FindButtonExProperty("Value")->default_number, rig.button.Value());
    EXPECT_EQ(FindButtonExProperty("SkinFocus")->help,
              "Returns/sets a graphic to be displayed for the control when it default.");
    EXPECT_TRUE(FindButtonExProperty("AllowDefault")->help.empty());
    EXPECT_EQ(FindButtonExProperty("caption"), nullptr); // names are exact
}

// ---- Every setter: pass-on order, redraw, one notification last ----

struct SetterCase {
    const char* name;
    std::function<void(ButtonEx&)> set;
    std::function<bool(ButtonEx&)> stored;
    std::vector<std::string> pass_on; // host calls before the redraw, in order
    bool redraws;
};

PictureRef Pic() {
    return fakes::MakeSolidPicture(4, 4, 0x00FF00);
}

std::vector<SetterCase> SetterCases() {
    static const PictureRef p = Pic();
    static const FontRef f = MakeFont(FontSpec{"Serif", 12, 700, 0, false, false, false});
    return {
        {"AllowDefault",
         [](ButtonEx& b) { b.SetAllowDefault(kFalse); },
         [](ButtonEx& b) { return b.AllowDefault() == kFalse; },
         {},
         true},
        {"AllowFocus",
         [](ButtonEx& b) { b.SetAllowFocus(Boolean{5}); },
         [](ButtonEx& b) { return b.AllowFocus() == Boolean{5}; },
         {},
         true},
        {"Appearance",
         [](ButtonEx& b) { b.SetAppearance(0); },
         [](ButtonEx& b) { return b.Appearance() == 0; },
         {},
         true},
        {"BackColor",
         [](ButtonEx& b) { b.SetBackColor(0x00123456); },
         [](ButtonEx& b) { return b.BackColor() == 0x00123456; },
         {"UserControl.SetBackColor", "imgPicture.SetBackColor"},
         true},
        {"BorderStyle",
         [](ButtonEx& b) { b.SetBorderStyle(9); },
         [](ButtonEx& b) { return b.BorderStyle() == 9; },
         {},
         true},
        {"Caption",
         [](ButtonEx& b) { b.SetCaption("&Back"); },
         [](ButtonEx& b) { return b.Caption() == "&Back"; },
         {"UserControl.SetAccessKeys"},
         true},
        {"CaptionOffsetX",
         [](ButtonEx& b) { b.SetCaptionOffsetX(-25); },
         [](ButtonEx& b) { return b.CaptionOffsetX() == -25; },
         {},
         true},
        {"CaptionOffsetY",
         [](ButtonEx& b) { b.SetCaptionOffsetY(17); },
         [](ButtonEx& b) { return b.CaptionOffsetY() == 17; },
         {},
         true},
        {"Enabled",
         [](ButtonEx& b) { b.SetEnabled(kFalse); },
         [](ButtonEx& b) { return b.Enabled() == kFalse; },
         {"UserControl.SetEnabled", "imgPicture.SetEnabled"},
         true},
        {"ForeColor",
         [](ButtonEx& b) { b.SetForeColor(0x000000FF); },
         [](ButtonEx& b) { return b.ForeColor() == 0x000000FF; },
         {"UserControl.SetForeColor", "imgPicture.SetForeColor"},
         true},
        {"Font",
         [](ButtonEx& b) { b.SetFont(f); },
         [](ButtonEx& b) { return b.Font() == f; },
         {"UserControl.SetFont", "imgPicture.SetFont"},
         true},
        {"HighlightColor",
         [](ButtonEx& b) { b.SetHighlightColor(0x0000FF00); },
         [](ButtonEx& b) { return b.HighlightColor() == 0x0000FF00; },
         {},
         true},
        {"HighlightPicture",
         [](ButtonEx& b) { b.SetHighlightPicture(Boolean{1}); },
         [](ButtonEx& b) { return b.HighlightPicture() == Boolean{1}; },
         {},
         true},
        {"MouseIcon",
         [](ButtonEx& b) { b.SetMouseIcon(p); },
         [](ButtonEx& b) { return b.MouseIcon() == p; },
         {"UserControl.SetMouseIcon", "imgPicture.SetMouseIcon"},
         false},
        {"MousePointer",
         [](ButtonEx& b) { b.SetMousePointer(11); },
         [](ButtonEx& b) { return b.MousePointer() == 11; },
         {"UserControl.SetMousePointer", "imgPicture.SetMousePointer"},
         false},
        {"OLEDropMode",
         [](ButtonEx& b) { b.SetOLEDropMode(1); },
         [](ButtonEx& b) { return b.OLEDropMode() == 1; },
         {},
         false},
        {"Picture",
         [](ButtonEx& b) { b.SetPicture(p); },
         [](ButtonEx& b) { return b.Picture() == p; },
         {"imgPicture.SetPicture"},
         true},
        {"PictureDisabled",
         [](ButtonEx& b) { b.SetPictureDisabled(p); },
         [](ButtonEx& b) { return b.PictureDisabled() == p; },
         {},
         false},
        {"PictureDown",
         [](ButtonEx& b) { b.SetPictureDown(p); },
         [](ButtonEx& b) { return b.PictureDown() == p; },
         {},
         false},
        {"PictureFocus",
         [](ButtonEx& b) { b.SetPictureFocus(p); },
         [](ButtonEx& b) { return b.PictureFocus() == p; },
         {},
         false},
        {"PictureOffsetX",
         [](ButtonEx& b) { b.SetPictureOffsetX(9); },
         [](ButtonEx& b) { return b.PictureOffsetX() == 9; },
         {},
         true},
        {"PictureOffsetY",
         [](ButtonEx& b) { b.SetPictureOffsetY(-6); },
         [](ButtonEx& b) { return b.PictureOffsetY() == -6; },
         {},
         true},
        {"PictureOver",
         [](ButtonEx& b) { b.SetPictureOver(p); },
         [](ButtonEx& b) { return b.PictureOver() == p; },
         {},
         false},
        {"RightToLeft",
         [](ButtonEx& b) { b.SetRightToLeft(kTrue); },
         [](ButtonEx& b) { return b.RightToLeft() == kTrue; },
         {"UserControl.SetRightToLeft", "imgPicture.SetRightToLeft"},
         true},
        {"SkinDisabled",
         [](ButtonEx& b) { b.SetSkinDisabled(p); },
         [](ButtonEx& b) { return b.SkinDisabled() == p; },
         {},
         true},
        {"SkinDown",
         [](ButtonEx& b) { b.SetSkinDown(p); },
         [](ButtonEx& b) { return b.SkinDown() == p; },
         {},
         true},
        {"SkinFocus",
         [](ButtonEx& b) { b.SetSkinFocus(p); },
         [](ButtonEx& b) { return b.SkinFocus() == p; },
         {},
         true},
        {"SkinOver",
         [](ButtonEx& b) { b.SetSkinOver(p); },
         [](ButtonEx& b) { return b.SkinOver() == p; },
         {},
         true},
        {"SkinUp",
         [](ButtonEx& b) { b.SetSkinUp(p); },
         [](ButtonEx& b) { return b.SkinUp() == p; },
         {},
         true},
        {"Style",
         [](ButtonEx& b) { b.SetStyle(1); },
         [](ButtonEx& b) { return b.Style() == 1; },
         {},
         true},
        {"ToolTipText",
         [](ButtonEx& b) { b.SetToolTipText("Go back"); },
         [](ButtonEx& b) { return b.ToolTipText() == "Go back"; },
         {"imgPicture.SetToolTipText"},
         false},
        {"TransparentColor",
         [](ButtonEx& b) { b.SetTransparentColor(0x00FF00FF); },
         [](ButtonEx& b) { return b.TransparentColor() == 0x00FF00FF; },
         {"UserControl.SetMaskColor"},
         true},
        {"Value",
         [](ButtonEx& b) { b.SetValue(2); },
         [](ButtonEx& b) { return b.Value() == 2; },
         {},
         true},
        {"WhatsThisHelpID",
         [](ButtonEx& b) { b.SetWhatsThisHelpID(77); },
         [](ButtonEx& b) { return b.WhatsThisHelpID() == 77; },
         {"imgPicture.SetWhatsThisHelpID"},
         false},
    };
}

TEST(ButtonExSetters, TableCoversEveryProperty) {
    std::vector<std::string> names;
    for (const auto& c : SetterCases()) {
        names.emplace_back(c.name);
    }
    std::vector<std::string> table;
    for (const auto& p : kButtonExProperties) {
        table.emplace_back(p.name);
    }
    EXPECT_EQ(names, table);
}

TEST(ButtonExSetters, StoreThenPassOnThenRedrawThenOneNotification) {
    for (const auto& c : SetterCases()) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.set(rig.button);
        EXPECT_TRUE(c.stored(rig.button));
        const std::vector<std::string>& log = rig.host.Log();
        ASSERT_FALSE(log.empty());
        // Exactly one notification, with the property's name, and it is the last call.
        EXPECT_EQ(rig.container().ChangedKeys(), std::vector<std::string>{c.name});
        EXPECT_EQ(log.back(), std::string("Container.PropertyChanged ") + c.name);
        // Everything before the redraw's first step is the pass-on.
        const auto redraw_start =
            std::find(log.begin(), log.end(), std::string("UserControl.SetMaskPicture"));
        std::vector<std::string> before(log.begin(), redraw_start == log.end() ? log.end() - 1
                                                                               : redraw_start - 1);
        EXPECT_EQ(before, c.pass_on);
        EXPECT_EQ(rig.redraws() > 0, c.redraws);
    }
}

TEST(ButtonExSetters, RejectedPassOnKeepsValueAndSkipsRedrawAndNotification) {
    for (const auto& c : SetterCases()) {
        for (const auto& call : c.pass_on) {
            SCOPED_TRACE(std::string(c.name) + " rejected by " + call);
            Rig rig;
            const auto dot = call.find('.');
            const std::string surface = call.substr(0, dot);
            std::string what = call.substr(dot + 1 + 3); // drop "Set"
            if (surface == "UserControl") {
                rig.uc().Reject(what);
            } else {
                rig.img().Reject(what);
            }
            try {
                c.set(rig.button);
                ADD_FAILURE() << "no error reached the caller";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::InvalidValue);
            }
            EXPECT_TRUE(c.stored(rig.button));
            EXPECT_EQ(rig.redraws(), 0);
            EXPECT_TRUE(rig.container().ChangedKeys().empty());
        }
    }
}

TEST(ButtonExSetters, MousePointerOutside16BitsIsStoredThenOverflows) {
    struct Row {
        std::int32_t value;
        bool overflows;
    };
    for (const Row row : {Row{32767, false}, Row{-32768, false}, Row{32768, true},
                          Row{-32769, true}, Row{99, false}, Row{1 << 20, true}}) {
        SCOPED_TRACE(row.value);
        Rig rig;
        if (row.overflows) {
            try {
                rig.button.SetMousePointer(row.value);
                ADD_FAILURE() << "no overflow";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::Overflow);
            }
            EXPECT_TRUE(rig.container().ChangedKeys().empty());
            EXPECT_EQ(rig.uc().MousePointer(), 0); // the host never saw it
        } else {
            rig.button.SetMousePointer(row.value);
            EXPECT_EQ(rig.uc().MousePointer(), row.value);
            EXPECT_EQ(rig.img().MousePointer(), row.value);
        }
        EXPECT_EQ(rig.button.MousePointer(), row.value);
    }
}

TEST(ButtonExSetters, AccessKeyFromCaption) {
    struct Row {
        const char* before; // caption set first ("" for none)
        const char* caption;
        const char* key;
    };
    const Row rows[] = {
        {"", "Save &As", "A"},
        {"", "R&&D &Go", "G"},
        {"&Keep", "&&Save", "K"}, // no marker: previous key stays
        {"&Keep", "Save", "K"},
        {"&Back", "Back", "B"},
        {"&Keep", "Save&", ""}, // trailing marker: empty key
        {"", "a&b&c", "b"},
        {"", "&x", "x"}, // lower case kept
        {"", "&&&Z", "Z"},
        {"&Keep", "&&", "K"},
        {"",
         "Gr\xC3\xBC&\xC3\x9F"
         "e",
         "\xC3\x9F"}, // a whole UTF-8 character
        {"", "&\xE2\x82\xAC!", "\xE2\x82\xAC"},
        {"", "&\xE2\x82", "\xE2"}, // truncated sequence: one byte, no overread
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        Rig rig;
        if (*row.before != '\0') {
            rig.button.SetCaption(row.before);
        }
        rig.button.SetCaption(row.caption);
        EXPECT_EQ(rig.uc().AccessKeys(), row.key);
        EXPECT_EQ(rig.button.Caption(), row.caption); // markers kept
    }
}

TEST(ButtonExSetters, DefaultCaptionRegistersNoKey) {
    Rig rig;
    EXPECT_EQ(rig.uc().AccessKeys(), "");
    EXPECT_TRUE(rig.host.LogStartingWith("UserControl.SetAccessKeys").empty());
}

TEST(ButtonExSetters, EnabledKeepsStateWhenFalseAndSetsUpWhenTrue) {
    Rig rig;
    // Framed look stores the code it drew; Over via Value.
    rig.button.SetValue(ButtonState::Over);
    ASSERT_EQ(rig.current_state(), ButtonState::Over);
    rig.button.SetEnabled(kFalse);
    EXPECT_EQ(rig.current_state(), ButtonState::Over);
    EXPECT_FALSE(rig.uc().Enabled());
    EXPECT_FALSE(rig.img().Enabled());
    rig.button.SetEnabled(Boolean{7}); // any non-zero counts
    EXPECT_EQ(rig.current_state(), ButtonState::Up);
    EXPECT_TRUE(rig.uc().Enabled());
    EXPECT_EQ(rig.button.Enabled(), Boolean{7}); // stored as given
}

TEST(ButtonExSetters, HighlightPictureRedrawsWithDisabledCode) {
    Rig rig;
    ASSERT_EQ(rig.current_state(), ButtonState::Up);
    rig.button.SetHighlightPicture(kTrue);
    EXPECT_EQ(rig.current_state(), ButtonState::Disabled);
    // Later CurrentState redraws keep code 3.
    rig.button.SetCaptionOffsetX(1);
    EXPECT_EQ(rig.current_state(), ButtonState::Disabled);
    EXPECT_EQ(rig.button.Enabled(), kTrue);
}

TEST(ButtonExSetters, ValueRedrawsWithItself) {
    struct Row {
        std::int32_t value;
        HoverEvent last_hover;
        std::int32_t drawn;
        bool redrawn;
    };
    const Row rows[] = {
        {0, HoverEvent::None, ButtonState::Down, true},
        {2, HoverEvent::None, ButtonState::Over, true},
        {7, HoverEvent::None, 7, true},                     // no case: stored as drawn
        {0, HoverEvent::MouseExit, ButtonState::Up, false}, // Down dropped after an exit
        {0, HoverEvent::MouseEnter, ButtonState::Down, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        Rig rig;
        ButtonExPeer::LastHoverEvent(rig.button) = row.last_hover;
        rig.host.ClearLog();
        rig.button.SetValue(row.value);
        EXPECT_EQ(rig.current_state(), row.drawn);
        EXPECT_EQ(rig.redraws() > 0, row.redrawn);
        EXPECT_EQ(rig.container().ChangedKeys(), std::vector<std::string>{"Value"});
    }
}

TEST(ButtonExSetters, PicturesAndFontsAreSharedNotCopied) {
    Rig rig;
    const PictureRef p = Pic();
    rig.button.SetPicture(p);
    EXPECT_EQ(rig.button.Picture().get(), p.get());
    EXPECT_EQ(rig.img().Picture().get(), p.get());
    const FontRef f = MakeFont();
    rig.button.SetFont(f);
    EXPECT_EQ(rig.uc().Font().get(), f.get());
    EXPECT_EQ(rig.img().Font().get(), f.get());
}

} // namespace
} // namespace vellumo::testing
