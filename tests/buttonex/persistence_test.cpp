// The stored property set and InitProperties / ReadProperties / WriteProperties.
#include "platform/property_set.h"
#include "tests/buttonex/fixture.h"

namespace vellumo::testing {
namespace {

// ---- PropertySet on its own ----

TEST(PropertySet, KeysIgnoreCaseAndAreStoredLowerCase) {
    // The key is written and read in three spellings that differ in case, and they must reach one
    // entry. Writing it a second time replaces the value in place, so the entry count stays 1 and
    // the later 3 wins over -25.
    PropertySet set;
    set.WriteProperty("CaptionOffsetX", std::int32_t{-25}, std::int32_t{0});
    ASSERT_EQ(set.Entries().size(), 1u);
    EXPECT_EQ(set.Entries()[0].key, "captionoffsetx");
    EXPECT_EQ(set.ReadProperty("CAPTIONOFFSETX", std::int32_t{0}), Variant{std::int32_t{-25}});
    set.WriteProperty("captionOffsetX", std::int32_t{3}, std::int32_t{0}); // same key
    EXPECT_EQ(set.Entries().size(), 1u);
    EXPECT_EQ(set.ReadProperty("captionoffsetx", std::int32_t{0}), Variant{std::int32_t{3}});
}

// Pins down what "equal to the default" means for each kind of value, since equality decides
// whether a key is stored. Integers compare by number even when their widths differ, strings
// compare with case, and text never equals a number, so "0" against 0 is stored. Fonts compare by
// object, so an equal font in another object is stored. An empty picture counts as no picture.
TEST(PropertySet, WriteEqualToDefaultStoresNothing) {
    const PictureRef image = fakes::MakeSolidPicture(2, 2, 0);
    const FontRef font = MakeFont();
    struct Row {
        const char* what;
        Variant value;
        Variant default_value;
        bool stored;
    };
    const Row rows[] = {
        {"same Boolean", kTrue, kTrue, false},
        {"other Boolean", kFalse, kTrue, true},
        {"int16 widened", std::int16_t{5}, std::int32_t{5}, false},
        {"same string", std::string("ButtonEx1"), std::string("ButtonEx1"), false},
        {"string case matters", std::string("buttonex1"), std::string("ButtonEx1"), true},
        {"string against number", std::string("0"), std::int32_t{0}, true},
        {"same font object", font, font, false},
        {"equal font, other object", MakeFont(), font, true},
        {"null picture", PictureRef{}, PictureRef{}, false},
        {"empty picture against none", MakeEmptyPicture(), PictureRef{}, false},
        {"image against none", image, PictureRef{}, true},
        {"same image", image, image, false},
    };
    // Each row gets a fresh set, so a key left by an earlier row cannot hide a missing write. The
    // row text goes into the trace because the failing line is the same for all rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PropertySet set;
        set.WriteProperty("Key", row.value, row.default_value);
        EXPECT_EQ(set.Contains("key"), row.stored);
    }
}

// A missing key is not an error: the caller's default comes back with its own type, a null picture
// included. This is what lets a writer leave out default values without losing them.
TEST(PropertySet, AbsentKeyReadsTheGivenDefault) {
    PropertySet set;
    EXPECT_EQ(set.ReadProperty("Caption", std::string("ButtonEx1")),
              Variant{std::string("ButtonEx1")});
    EXPECT_EQ(set.ReadProperty("Picture", PictureRef{}), Variant{PictureRef{}});
}

// Writing a value equal to its default erases an entry stored earlier instead of leaving the old
// value behind. Here "a" goes in as 1 and is then written as 0 against default 0, so b and c
// remain in the order they were written.
TEST(PropertySet, EntriesKeepWriteOrderAndDefaultWriteRemovesAKey) {
    PropertySet set;
    set.WriteProperty("b", std::int32_t{1}, std::int32_t{0});
    set.WriteProperty("a", std::int32_t{1}, std::int32_t{0});
    set.WriteProperty("c", std::int32_t{1}, std::int32_t{0});
    set.WriteProperty("a", std::int32_t{0}, std::int32_t{0});
    ASSERT_EQ(set.Entries().size(), 2u);
    EXPECT_EQ(set.Entries()[0].key, "b");
    EXPECT_EQ(set.Entries()[1].key, "c");
}

// The set keeps a copy of the font's description, not the caller's object, and builds a new font
// for each read. Changes to the original after the write, or to a font handed out by a read,
// therefore cannot alter what is stored.
TEST(PropertySet, FontsAreStoredByValueAndReadAsNewObjects) {
    PropertySet set;
    const FontRef font = MakeFont(FontSpec{"Arial", 10, 700, 0, true, false, false});
    set.WriteProperty("Font", font, MakeFont());
    font->spec().face = "Changed later";
    // An empty variant is passed as the default so that a lost entry would show up: the std::get
    // calls below throw when the variant holds no font.
    const Variant first = set.ReadProperty("font", Variant{});
    const Variant second = set.ReadProperty("font", Variant{});
    const FontRef a = std::get<FontRef>(first);
    EXPECT_EQ(a->spec().face, "Arial");
    EXPECT_NE(a.get(), std::get<FontRef>(second).get());
    a->spec().size_points = 99; // changing a read font leaves the set alone
    EXPECT_EQ(std::get<FontRef>(set.ReadProperty("font", Variant{}))->spec().size_points, 10);
}

// A real, an empty variant and a null font are refused with an error and leave nothing behind.
// Compare the null picture in the table above, which is accepted and simply not stored when its
// default is null too.
TEST(PropertySet, UnstorableValuesAreTypeMismatches) {
    PropertySet set;
    for (const Variant& v : {Variant{1.5f}, Variant{}, Variant{FontRef{}}}) {
        // The catch block checks the error code, which a plain throw check would not, and
        // ADD_FAILURE lets the loop go on to the remaining values.
        try {
            set.WriteProperty("x", v, std::int32_t{0});
            ADD_FAILURE() << "stored a value of index " << v.index();
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::TypeMismatch);
        }
    }
    EXPECT_TRUE(set.empty());
}

// Sizes come in as twips, 1440 to the inch, and are stored in himetric, 2540 to the inch. 915
// twips is 915 * 2540 / 1440 = 1613.96, stored as 1614, and 795 gives 1402.29, stored as 1402. The
// extents go to the front although the caption was written before them.
TEST(PropertySet, ExtentsComeFirstRoundedToHimetric) {
    PropertySet set;
    set.WriteProperty("Caption", std::string("Back"), std::string("ButtonEx1"));
    WriteExtents(set, 915, 795);
    ASSERT_EQ(set.Entries().size(), 3u);
    EXPECT_EQ(set.Entries()[0].key, "_extentx");
    EXPECT_EQ(set.Entries()[0].value, Variant{std::int32_t{1614}});
    EXPECT_EQ(set.Entries()[1].key, "_extenty");
    EXPECT_EQ(set.Entries()[1].value, Variant{std::int32_t{1402}});
    EXPECT_EQ(set.Entries()[2].key, "caption");
    WriteExtents(set, 1200, 360); // replaces, still first
    EXPECT_EQ(set.Entries().size(), 3u);
    EXPECT_EQ(set.Entries()[0].value, Variant{std::int32_t{2117}});
    const auto extents = ReadExtents(set);
    ASSERT_TRUE(extents.has_value());
    // Rounding to himetric makes the way back inexact: 1200 twips is stored as 2117, which reads
    // as 1200.19. One himetric unit is about 0.57 twip, so the error stays below 0.3 and within
    // the tolerance of 0.5.
    EXPECT_NEAR(extents->width_twips, 1200, 0.5);
    EXPECT_NEAR(extents->height_twips, 360, 0.5);
    PropertySet none;
    // A set without extents gives an empty optional, so a caller can tell "no size stored" from a
    // size of zero.
    EXPECT_FALSE(ReadExtents(none).has_value());
}

// ---- The button's routines ----

// The stored set of the first toolbar button.
PropertySet ToolbarButtonSet(const PictureRef& icon) {
    // Set stores a value without comparing it to a default. The entries are added in the order
    // WriteProperties uses, with the extents first, because the round trip test compares the key
    // lists position by position. Keep that order when adding a key.
    PropertySet set;
    set.Set("_extentx", std::int32_t{1614});
    set.Set("_extenty", std::int32_t{1402});
    set.Set("allowfocus", kFalse);
    set.Set("appearance", std::int32_t{0});
    set.Set("caption", std::string("Back"));
    set.Set("captionoffsetx", std::int32_t{-25});
    set.Set("captionoffsety", std::int32_t{17});
    set.Set("font", MakeFont(FontSpec{"MS Sans Serif", 8.25, 400, 0, false, false, false}));
    set.Set("picture", icon);
    set.Set("pictureoffsetx", std::int32_t{9});
    set.Set("pictureoffsety", std::int32_t{-6});
    return set;
}

// The order in which InitProperties and ReadProperties set the properties.
const std::vector<std::string> kReadOrder{
    "AllowDefault",
    "AllowFocus",
    "Appearance",
    "BackColor",
    "BorderStyle",
    "Caption",
    "CaptionOffsetX",
    "CaptionOffsetY",
    "Enabled",
    "ForeColor",
    "Font",
    "HighlightColor",
    "HighlightPicture",
    "MouseIcon",
    "MousePointer",
    "OLEDropMode",
    "Picture",
    "PictureDisabled",
    "PictureDown",
    "PictureFocus",
    "PictureOffsetX",
    "PictureOffsetY",
    "PictureOver",
    "RightToLeft",
    "SkinDisabled",
    "SkinDown",
    "SkinFocus",
    "SkinOver",
    "SkinUp",
    "Style",
    "ToolTipText",
    "TransparentColor",
    "Value",
    "WhatsThisHelpID",
};

// Returns the keys in stored order, in the lower case the set keeps them in, so comparing the
// result checks the order of the entries as well as their presence.
std::vector<std::string> Keys(const PropertySet& set) {
    std::vector<std::string> keys;
    for (const auto& e : set.Entries()) {
        keys.push_back(e.key);
    }
    return keys;
}

// Reads a stored set into a button, writes it back and expects the same keys, order and values. It
// covers both directions at once: a default that differs between reading and writing would add or
// drop a key here.
TEST(ButtonExPersistence, ToolbarButtonSetRoundTripsExactly) {
    const PictureRef icon = fakes::MakeArgbPicture(PictureKind::Icon, 32, 32,
                                                   std::vector<std::uint32_t>(32 * 32, 0xFF808080));
    PropertySet stored = ToolbarButtonSet(icon);
    Rig rig(false);
    rig.button.ReadProperties(stored);

    ButtonEx& b = rig.button;
    EXPECT_EQ(b.AllowFocus(), kFalse);
    EXPECT_EQ(b.Appearance(), 0);
    EXPECT_EQ(b.Caption(), "Back");
    EXPECT_EQ(b.CaptionOffsetX(), -25);
    EXPECT_EQ(b.PictureOffsetY(), -6);
    EXPECT_EQ(b.Picture(), icon);
    // Enabled, Style, Value and BorderStyle have no entry in the stored set, so these values are
    // the defaults that ReadProperties supplies.
    EXPECT_EQ(b.Enabled(), kTrue);
    EXPECT_EQ(b.Style(), 0);
    EXPECT_EQ(b.Value(), 1);
    EXPECT_EQ(b.BorderStyle(), 1);
    EXPECT_EQ(b.PictureDown(), nullptr); // absent picture keys: no picture
    EXPECT_EQ(b.SkinUp(), nullptr);
    EXPECT_EQ(b.Font()->spec(), (FontSpec{"MS Sans Serif", 8.25, 400, 0, false, false, false}));
    EXPECT_EQ(rig.uc().AccessKeys(), "");
    EXPECT_EQ(rig.current_state(), ButtonState::Up);

    PropertySet written;
    // WriteProperties does not write the extents itself, so they are added separately. 915 by 795
    // twips becomes the 1614 and 1402 of the stored set.
    WriteExtents(written, 915, 795);
    b.WriteProperties(written);
    // This has to be an ASSERT: the loop below indexes both sets with one counter, and a shorter
    // written set would be read past its end.
    ASSERT_EQ(Keys(written), Keys(stored));
    for (std::size_t i = 0; i < stored.Entries().size(); ++i) {
        SCOPED_TRACE(stored.Entries()[i].key);
        const Variant& want = stored.Entries()[i].value;
        const Variant& got = written.Entries()[i].value;
        // Fonts are compared by description because the set makes new font objects, so comparing
        // the pointers would fail even for equal fonts. The other values, the picture reference
        // included, compare directly.
        if (const auto* f = std::get_if<FontRef>(&want)) {
            EXPECT_EQ(std::get<FontRef>(got)->spec(), (*f)->spec());
        } else {
            EXPECT_EQ(got, want);
        }
    }
}

// An initialised button has default values throughout, so nothing may be written, not even the
// extents. The text after << is evaluated only when the check fails, which means an entry exists,
// so front() is not called on an empty set.
TEST(ButtonExPersistence, NewInstanceWritesNoControlEntry) {
    Rig rig;
    PropertySet written;
    rig.button.WriteProperties(written);
    EXPECT_TRUE(written.empty()) << written.Entries().front().key;
}

TEST(ButtonExPersistence, EmptySetRestoresEveryDefault) {
    Rig rig(false);
    PropertySet empty;
    rig.button.ReadProperties(empty);
    ButtonEx& b = rig.button;
    EXPECT_EQ(b.Caption(), "ButtonEx1");
    EXPECT_EQ(b.Value(), 1);
    EXPECT_EQ(b.TransparentColor(), 0x00FF0000u);
    EXPECT_EQ(b.BackColor(), 0x8000000Fu);
    EXPECT_EQ(b.AllowDefault(), kTrue);
    // The font falls back to the container's own ambient font object, not to a copy. That matters
    // for the empty write below, because a font in another object counts as different from the
    // default even when its description is equal.
    EXPECT_EQ(b.Font(), rig.container().AmbientFont());
    for (const PictureRef& p : {b.MouseIcon(), b.Picture(), b.PictureDisabled(), b.PictureDown(),
                                b.PictureFocus(), b.PictureOver(), b.SkinDisabled(), b.SkinDown(),
                                b.SkinFocus(), b.SkinOver(), b.SkinUp()}) {
        EXPECT_EQ(p, nullptr);
    }
    // One notification per property, in alphabetical order, as the setters ran.
    EXPECT_EQ(rig.container().ChangedKeys(), kReadOrder);
    PropertySet written;
    b.WriteProperties(written);
    EXPECT_TRUE(written.empty());
}

// Colours travel through the set as signed 32-bit integers with the same bits. 0x80000011 has its
// top bit set and is stored as -2147483631; reading it back must give the unsigned colour again,
// not a clamped or rejected one.
TEST(ButtonExPersistence, ColoursAreStoredWithTheirBits) {
    Rig rig;
    rig.button.SetForeColor(0x80000011);
    PropertySet written;
    rig.button.WriteProperties(written);
    EXPECT_EQ(written.ReadProperty("forecolor", Variant{}),
              Variant{static_cast<std::int32_t>(0x80000011u)});
    Rig again(false);
    again.button.ReadProperties(written);
    EXPECT_EQ(again.button.ForeColor(), 0x80000011u);
}

// InitProperties goes through the setters just as ReadProperties does, so the container gets the
// same 34 notifications in the same order. A new property has to be added to both routines and to
// kReadOrder.
TEST(ButtonExPersistence, InitPropertiesSetsEveryPropertyInReadOrder) {
    Rig rig(false);
    rig.button.InitProperties();
    EXPECT_EQ(rig.container().ChangedKeys(), kReadOrder);
}

// Every property gets a value other than its default, so all 34 keys must appear. TransparentColor
// and Value are set to 0 for this reason: their defaults are 0x00FF0000 and 1. A setter left out
// here would make its key vanish from the written list.
TEST(ButtonExPersistence, EveryNonDefaultValueIsWrittenInTheDocumentedOrder) {
    Rig rig;
    ButtonEx& b = rig.button;
    const PictureRef image = fakes::MakeSolidPicture(2, 2, 0x00123456);
    b.SetAllowDefault(kFalse);
    b.SetAllowFocus(kFalse);
    b.SetAppearance(0);
    b.SetBackColor(0x00000001);
    b.SetBorderStyle(2);
    b.SetCaption("Back");
    b.SetCaptionOffsetX(-25);
    b.SetCaptionOffsetY(17);
    b.SetEnabled(kFalse);
    b.SetForeColor(0x00000002);
    b.SetFont(MakeFont(FontSpec{"Serif", 12, 700, 0, false, false, false}));
    b.SetHighlightColor(0x00000003);
    b.SetHighlightPicture(kTrue);
    b.SetMouseIcon(image);
    b.SetMousePointer(2);
    b.SetOLEDropMode(1);
    b.SetPicture(image);
    b.SetPictureDisabled(image);
    b.SetPictureDown(image);
    b.SetPictureFocus(image);
    b.SetPictureOffsetX(9);
    b.SetPictureOffsetY(-6);
    b.SetPictureOver(image);
    b.SetRightToLeft(kTrue);
    b.SetSkinDisabled(image);
    b.SetSkinDown(image);
    b.SetSkinFocus(image);
    b.SetSkinOver(image);
    b.SetSkinUp(image);
    b.SetStyle(1);
    b.SetToolTipText("Tip");
    b.SetTransparentColor(0);
    b.SetValue(0);
    b.SetWhatsThisHelpID(3);
    PropertySet written;
    b.WriteProperties(written);
    // The order is not quite that of kReadOrder: enabled comes before backcolor, and mouseicon and
    // mousepointer come after transparentcolor. Stored sets are compared in order, so moving a
    // write changes the result even if no value changes.
    EXPECT_EQ(Keys(written), (std::vector<std::string>{"allowdefault",
                                                       "allowfocus",
                                                       "appearance",
                                                       "enabled",
                                                       "backcolor",
                                                       "borderstyle",
                                                       "caption",
                                                       "captionoffsetx",
                                                       "captionoffsety",
                                                       "forecolor",
                                                       "font",
                                                       "highlightcolor",
                                                       "highlightpicture",
                                                       "oledropmode",
                                                       "picture",
                                                       "picturedisabled",
                                                       "picturedown",
                                                       "picturefocus",
                                                       "pictureoffsetx",
                                                       "pictureoffsety",
                                                       "pictureover",
                                                       "righttoleft",
                                                       "transparentcolor",
                                                       "mouseicon",
                                                       "mousepointer",
                                                       "skindisabled",
                                                       "skindown",
                                                       "skinfocus",
                                                       "skinover",
                                                       "skinup",
                                                       "style",
                                                       "tooltiptext",
                                                       "value",
                                                       "whatsthishelpid"}));
}

// Picks just the keys whose places differ, with appearance and whatsthishelpid as fixed ends.
// Reading takes BackColor, Enabled, MouseIcon, TransparentColor; writing gives enabled, backcolor,
// transparentcolor, mouseicon.
TEST(ButtonExPersistence, WriteOrderDiffersFromReadOrder) {
    Rig rig;
    rig.button.SetEnabled(kFalse);
    rig.button.SetBackColor(0x00000001);
    rig.button.SetAppearance(0);
    rig.button.SetMouseIcon(fakes::MakeSolidPicture(1, 1, 0));
    rig.button.SetTransparentColor(0);
    rig.button.SetWhatsThisHelpID(3);
    PropertySet written;
    rig.button.WriteProperties(written);
    EXPECT_EQ(Keys(written),
              (std::vector<std::string>{"appearance", "enabled", "backcolor", "transparentcolor",
                                        "mouseicon", "whatsthishelpid"}));
}

// A stored 1 or a Boolean holding 5 must come back as kTrue, which is -1. Without this, comparing
// a restored property with kTrue would fail although the value counts as true.
TEST(ButtonExPersistence, StoredBooleansAreNormalised) {
    PropertySet set;
    set.Set("HighlightPicture", std::int32_t{1});
    set.Set("RightToLeft", Boolean{5});
    Rig rig(false);
    rig.button.ReadProperties(set);
    EXPECT_EQ(rig.button.HighlightPicture(), kTrue);
    EXPECT_EQ(rig.button.RightToLeft(), kTrue);
}

// A value that cannot be converted ends ReadProperties with an error at that key. Nothing is
// rolled back: properties earlier in the read order keep their restored values and later ones stay
// untouched, so the button is left half restored.
TEST(ButtonExPersistence, FailingReadStopsAtThatKey) {
    struct Row {
        const char* key;
        Variant value;
        ErrorCode code;
    };
    // The two codes separate text that is no number from a number that is too large. "3000000000"
    // is a valid number above 2147483647 and overflows, as does "1e400". "inf" and a hex literal
    // of nine digits are type mismatches instead. An empty string is a mismatch too, unlike an
    // empty variant, which converts to 0.
    const Row rows[] = {
        {"BorderStyle", std::string("1x"), ErrorCode::TypeMismatch},
        {"BorderStyle", std::string("abc"), ErrorCode::TypeMismatch},
        {"BorderStyle", std::string(""), ErrorCode::TypeMismatch},
        {"BorderStyle", std::string("inf"), ErrorCode::TypeMismatch},
        {"BorderStyle", std::string("&H"), ErrorCode::TypeMismatch},
        {"BorderStyle", std::string("&H100000000"), ErrorCode::TypeMismatch},
        {"BorderStyle", std::string("True"), ErrorCode::TypeMismatch}, // only Booleans read it
        {"BorderStyle", std::string("3000000000"), ErrorCode::Overflow},
        {"BorderStyle", std::string("1e400"), ErrorCode::Overflow},
        {"BorderStyle", MakeFont(), ErrorCode::TypeMismatch},
        {"Caption", MakeFont(), ErrorCode::TypeMismatch},
        {"Caption", fakes::MakeSolidPicture(1, 1, 0), ErrorCode::TypeMismatch},
        {"Font", std::string("Arial"), ErrorCode::TypeMismatch},
        {"Picture", std::int32_t{0}, ErrorCode::TypeMismatch},
        {"AllowFocus", std::string("Yes"), ErrorCode::TypeMismatch},
        {"AllowFocus", std::string("1 2"), ErrorCode::TypeMismatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        PropertySet set;
        set.Set("Appearance", std::int32_t{2}); // read before all failing keys but one
        set.Set(row.key, row.value);
        set.Set("WhatsThisHelpID", std::int32_t{42}); // read after all of them
        Rig rig(false);
        try {
            rig.button.ReadProperties(set);
            ADD_FAILURE() << "read succeeded";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), row.code);
        }
        EXPECT_EQ(rig.button.AllowDefault(), kTrue); // restored before the failure
        // AllowFocus is read before Appearance, so when it fails the stored 2 has not been reached
        // and Appearance is still 0. The other failing keys come after Appearance.
        EXPECT_EQ(rig.button.Appearance(), std::string(row.key) == "AllowFocus" ? 0 : 2);
        // Later properties keep the zero values of a fresh instance.
        EXPECT_EQ(rig.button.WhatsThisHelpID(), 0);
        // Value tells a skipped read from a restored default: its default is 1, so 0 means
        // ReadProperties did not get that far.
        EXPECT_EQ(rig.button.Value(), 0);
        EXPECT_EQ(rig.button.SkinUp(), nullptr);
        // The failing key must not have been announced, because the conversion fails before the
        // setter runs. The list is not empty here, as AllowDefault has already been restored and
        // reported.
        EXPECT_NE(rig.container().ChangedKeys().back(), row.key);
    }
}

// A bag that hands out one stored value as it is (reals and empty values included, which
// a PropertySet cannot hold), WhatsThisHelpID 42, and the defaults for everything else.
struct OneValueBag : PropertyBag {
    OneValueBag(std::string k, Variant v) : key(std::move(k)), value(std::move(v)) {}
    std::string key;
    Variant value;
    // Returns the chosen value without converting it, so the conversion under test is the button's
    // own. The 42 for the last key in the read order serves as a marker that the read ran to its
    // end.
    Variant ReadProperty(std::string_view k, const Variant& default_value) override {
        if (LowerKey(k) == LowerKey(key)) {
            return value;
        }
        return LowerKey(k) == "whatsthishelpid" ? Variant{std::int32_t{42}} : default_value;
    }
    // Writes are dropped, as this bag only feeds ReadProperties.
    void WriteProperty(std::string_view, const Variant&, const Variant&) override {}
};

// The restored value of the keys the conversion table uses, in their stored types.
Variant Restored(const ButtonEx& b, std::string_view key) {
    // The results are compared as variants, and those are equal only when the held types match as
    // well as the values. A getter's type is therefore part of the check.
    if (key == "BorderStyle") {
        return b.BorderStyle();
    }
    if (key == "BackColor") {
        // The getter gives an unsigned colour, while the table and the stored sets hold signed
        // integers, so the cast keeps the bits and changes the type.
        return static_cast<std::int32_t>(b.BackColor());
    }
    if (key == "Caption") {
        return b.Caption();
    }
    if (key == "ToolTipText") {
        return b.ToolTipText();
    }
    if (key == "AllowFocus") {
        return b.AllowFocus();
    }
    if (key == "AllowDefault") {
        return b.AllowDefault();
    }
    if (key == "HighlightPicture") {
        return b.HighlightPicture();
    }
    if (key == "RightToLeft") {
        return b.RightToLeft();
    }
    // A table row with a key not handled above fails with its name instead of passing by chance.
    // Add a branch here when a row uses a new key.
    ADD_FAILURE() << "no getter for " << key;
    return Variant{};
}

// What a read of one stored value gives, by the classic variant conversions.
TEST(ButtonExPersistence, StoredValuesConvertToTheKeysType) {
    struct Row {
        const char* key;
        Variant stored;
        Variant restored; // colours as the 32-bit integer with their bits
    };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and "25d-1" is 25 * 0.1 = 2.5, so
    // 2 again. Four hex digits are a signed 16-bit pattern, so "&hFFFF" is -1, while a trailing &
    // makes it 32 bits wide and gives 65535. Booleans are tested before rounding: 0.5 is true
    // although it would round to 0.
    const Row rows[] = {
        // Numbers from text, halves to even.
        {"BorderStyle", std::string("5"), std::int32_t{5}},
        {"BorderStyle", std::string(" -3 "), std::int32_t{-3}},
        {"BorderStyle", std::string("+7"), std::int32_t{7}},
        {"BorderStyle", std::string("2.5"), std::int32_t{2}},
        {"BorderStyle", std::string("3.5"), std::int32_t{4}},
        {"BorderStyle", std::string("-2.5"), std::int32_t{-2}},
        {"BorderStyle", std::string(".75"), std::int32_t{1}},
        {"BorderStyle", std::string("1E1"), std::int32_t{10}},
        {"BorderStyle", std::string("25d-1"), std::int32_t{2}},
        {"BorderStyle", std::string("&H10"), std::int32_t{16}},
        {"BorderStyle", std::string("&hFFFF"), std::int32_t{-1}}, // a 16-bit pattern
        {"BorderStyle", std::string("&HFFFF&"), std::int32_t{65535}},
        {"BorderStyle", std::string("&O17"), std::int32_t{15}},
        {"BackColor", std::string("&H8000000F"), static_cast<std::int32_t>(0x8000000Fu)},
        {"BackColor", std::string("-2147483633"), static_cast<std::int32_t>(0x8000000Fu)},
        {"BackColor", std::string("255"), std::int32_t{255}},
        // Numbers from other numbers and Booleans.
        {"BorderStyle", kTrue, std::int32_t{-1}},
        {"BorderStyle", std::int16_t{3}, std::int32_t{3}},
        {"BorderStyle", 2.5f, std::int32_t{2}},
        {"BorderStyle", Variant{}, std::int32_t{0}},
        // Text from numbers and Booleans.
        {"Caption", std::int32_t{5}, std::string("5")},
        {"Caption", std::int16_t{-7}, std::string("-7")},
        {"Caption", kTrue, std::string("True")},
        {"Caption", kFalse, std::string("False")},
        {"Caption", 2.5f, std::string("2.5")},
        {"Caption", 0.1f, std::string("0.1")},
        {"ToolTipText", 1e20f, std::string("1E+20")},
        {"ToolTipText", Variant{}, std::string("")},
        // Booleans from text and numbers, always stored as -1 or 0.
        {"AllowFocus", std::string("True"), kTrue},
        {"AllowFocus", std::string("false"), kFalse},
        {"AllowFocus", std::string(" TRUE "), kTrue},
        {"AllowFocus", std::string("0"), kFalse},
        {"AllowFocus", std::string("-1"), kTrue},
        {"AllowFocus", std::string("0.5"), kTrue},
        {"HighlightPicture", std::string("1"), kTrue},
        {"HighlightPicture", std::int32_t{2}, kTrue},
        {"RightToLeft", 0.5f, kTrue},
        {"AllowDefault", std::int32_t{0}, kFalse},
        {"AllowDefault", Variant{}, kFalse},
    };
    for (const Row& row : rows) {
        // Many rows share a key, so the index of the held type is added to the trace to narrow
        // down a failing row.
        SCOPED_TRACE(std::string(row.key) + " from variant index " +
                     std::to_string(row.stored.index()));
        OneValueBag bag{row.key, row.stored};
        Rig rig(false);
        ASSERT_NO_THROW(rig.button.ReadProperties(bag));
        EXPECT_EQ(Restored(rig.button, row.key), row.restored);
        EXPECT_EQ(rig.button.WhatsThisHelpID(), 42); // the read went on to the last key
    }
}

// Mixes stored types in one set: text for numbers, Booleans and a colour, a number for the
// caption, and 1 for a Boolean. One read has to convert them all and still report every property
// in the usual order.
TEST(ButtonExPersistence, SetWrittenByAnotherToolRestores) {
    PropertySet set;
    set.Set("allowfocus", std::string("False"));
    set.Set("appearance", std::string("0"));
    set.Set("caption", std::int32_t{2024});
    set.Set("captionoffsetx", std::string("-25"));
    set.Set("backcolor", std::string("&H8000000F"));
    set.Set("enabled", std::int32_t{1});
    set.Set("highlightpicture", std::string("True"));
    set.Set("value", std::string("0"));
    Rig rig(false);
    rig.button.ReadProperties(set);
    ButtonEx& b = rig.button;
    EXPECT_EQ(b.AllowFocus(), kFalse);
    EXPECT_EQ(b.Appearance(), 0);
    EXPECT_EQ(b.Caption(), "2024");
    EXPECT_EQ(b.CaptionOffsetX(), -25);
    EXPECT_EQ(b.BackColor(), 0x8000000Fu);
    EXPECT_EQ(b.Enabled(), kTrue);
    EXPECT_EQ(b.HighlightPicture(), kTrue);
    EXPECT_EQ(b.Value(), 0);
    EXPECT_EQ(rig.container().ChangedKeys(), kReadOrder);
}

// The error comes from a setter here, not from a conversion, and that changes what is left behind:
// the failing property keeps its new value. BorderStyle follows BackColor in the read order, and 0
// instead of its default 1 shows that the read stopped.
TEST(ButtonExPersistence, FailingSetterStopsTheRead) {
    PropertySet set;
    set.Set("BackColor", std::int32_t{0x00123456});
    Rig rig(false);
    rig.img().Reject("BackColor");
    EXPECT_THROW(rig.button.ReadProperties(set), Error);
    EXPECT_EQ(rig.button.BackColor(), 0x00123456u); // stored before the pass-on failed
    EXPECT_EQ(rig.button.BorderStyle(), 0);         // never reached
}

// 70000 fits the 32-bit property, so it converts and is kept, as the getter shows. The overflow is
// raised afterwards, while the setter is still at work; a 16-bit integer ends at 32767. The caller
// sees an error although the property has changed.
TEST(ButtonExPersistence, IntegerOverflowInAStoredValue) {
    PropertySet set;
    set.Set("MousePointer", std::int32_t{70000});
    set.Set("Value", std::int32_t{0});
    Rig rig(false);
    try {
        rig.button.ReadProperties(set);
        ADD_FAILURE() << "read succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Overflow);
    }
    EXPECT_EQ(rig.button.MousePointer(), 70000);
    EXPECT_EQ(rig.button.OLEDropMode(), 0);
}

TEST(ButtonExPersistence, StoredDisabledIsAppliedNinthAndKeepsCurrentState) {
    PropertySet set;
    set.Set("Enabled", kFalse);
    Rig rig(false);
    std::vector<std::string> order;
    std::int32_t state_after_enabled = -1;
    // Starts as true, so a false at the end proves both that the hook ran for Font and that the
    // button was already disabled by then.
    bool enabled_when_font_set = true;
    // The hook runs during the read, at each notification, so it can look at the button between
    // two properties. Checking after ReadProperties returned would show the final state alone.
    rig.container().on_property_changed = [&](std::string_view key) {
        order.emplace_back(key);
        if (key == "Enabled") {
            state_after_enabled = ButtonExPeer::CurrentState(rig.button);
        }
        if (key == "Font") {
            enabled_when_font_set = static_cast<bool>(rig.button.Enabled());
        }
    };
    const std::int32_t before = ButtonExPeer::CurrentState(rig.button);
    rig.button.ReadProperties(set);
    // Guards the access to order[8], the ninth notification.
    ASSERT_GE(order.size(), 9u);
    EXPECT_EQ(order[8], "Enabled");
    EXPECT_EQ(state_after_enabled, before); // False does not touch CurrentState
    EXPECT_FALSE(enabled_when_font_set);
    EXPECT_FALSE(rig.uc().Enabled());
    EXPECT_EQ(rig.button.Value(), 1);
}

// Value is next to last in the read order, with WhatsThisHelpID after it. No Cls may be logged
// once the change of Value has been reported, so the picture on screen already shows the final
// state at that point. Both routines are checked, as both run the setters.
TEST(ButtonExPersistence, LastRedrawComesFromValue) {
    for (bool read : {false, true}) {
        SCOPED_TRACE(read ? "ReadProperties" : "InitProperties");
        PropertySet set;
        set.Set("Value", std::int32_t{2});
        Rig rig(false);
        if (read) {
            rig.button.ReadProperties(set);
        } else {
            rig.button.InitProperties();
        }
        const auto& log = rig.host.Log();
        const auto value_changed =
            std::find(log.begin(), log.end(), "Container.PropertyChanged Value");
        // std::count below starts from this position, so a missing entry must end the test;
        // counting from end() would give 0 and pass for the wrong reason.
        ASSERT_NE(value_changed, log.end());
        EXPECT_EQ(std::count(value_changed, log.end(), "UserControl.Cls"), 0);
        // The stored 2 reaches the button only through ReadProperties and gives Over.
        // InitProperties does not see the set and uses the default 1, which gives Up.
        EXPECT_EQ(rig.current_state(), read ? ButtonState::Over : ButtonState::Up);
    }
}

// Runs the case rule through the whole path: a key given in capitals must be found by the button's
// own spelling of it. If it were missed, the read would quietly use the default instead of -25.
TEST(ButtonExPersistence, KeysMatchWithoutCase) {
    PropertySet set;
    set.Set("CAPTIONOFFSETX", std::int32_t{-25});
    Rig rig(false);
    rig.button.ReadProperties(set);
    EXPECT_EQ(rig.button.CaptionOffsetX(), -25);
}

} // namespace
} // namespace vellumo::testing
