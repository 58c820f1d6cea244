/*
 * Builds a small book package in memory and runs frmmain over it against the fake window system.
 * RecordFields is joined into the record text, MakePackage stores that text with the optional logo
 * and icon and one chapter, and ReaderTest hands the result to its window system. A test changes a
 * field or leaves out a resource, then starts the form and looks at the fake windows. The package
 * has to be set before the form is built, because the form receives it in its constructor.
 */
#pragma once
// A book in a fake package and the fake window system that carries it.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/resource/res_writer.h"
#include "reader/frmmain.h"
#include "tests/fakes/ui/fake_ui.h"

namespace vellumo::testing {

// The 27 record fields as a book compiler writes them.
struct RecordFields {
    std::string title = "My Book";
    std::string author = "Ann Author";
    // Lower case on purpose: MakePackage stores the page as CHAPTER1.HTM, so the two differ in
    // case.
    std::string home_page = "chapter1.htm";
    std::string compile_date = "01/02/2026";
    std::string email = "ann@example.org";
    std::string web_site = "https://example.org";
    std::array<std::string, 3> copyright = {"(c) 2026 Ann", "All rights reserved", "Line three"};
    std::array<std::string, 8> captions = {"Back", "Forward", "Reload", "Home",
                                           "Stop", "Find",    "Print",  "About"};
    std::string back_color = "14737632";
    std::string fore_color = "-2147483630";
    // One flag per toolbar button, in the order of the captions: "false" at index 6 hides Print.
    std::array<std::string, 8> flags = {"true", "true", "true", "true",
                                        "true", "true", "true", "true"};

    // The order of the fields is the format, as nothing but position names them. Semicolons inside
    // a field are not escaped, so one would shift the fields after it.
    std::string Text() const {
        std::vector<std::string> fields = {title, author, home_page, compile_date, email, web_site};
        fields.insert(fields.end(), copyright.begin(), copyright.end());
        fields.insert(fields.end(), captions.begin(), captions.end());
        fields.push_back(back_color);
        fields.push_back(fore_color);
        fields.insert(fields.end(), flags.begin(), flags.end());
        std::string text;
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i ? ";" : "") + fields[i];
        return text;
    }
};

struct PackageContents {
    bool record = true;
    bool logo = true;
    bool icon = true;
};

inline std::vector<std::uint8_t> LogoBytes() {
    // Only the fake decodes it: any bytes will do, the first one tags the picture.
    return std::vector<std::uint8_t>(40 + 3 * 4, 0x5A);
}

// A 32 x 32 bare icon image: BITMAPINFOHEADER with the doubled height, 8 bits.
inline std::vector<std::uint8_t> IconImageBytes() {
    // Header, palette, one byte per pixel, then 32 mask rows of 4 bytes: 40 + 1024 + 1024 + 128 =
    // 2216 bytes.
    std::vector<std::uint8_t> b(40 + 256 * 4 + 32 * 32 + 32 * 4, 0);
    b[0] = 40;
    b[4] = 32;
    b[8] = 64;
    b[12] = 1;
    b[14] = 8;
    return b;
}

inline std::vector<std::uint8_t> MakePackage(const RecordFields& fields,
                                             PackageContents contents = {}) {
    const auto text = [](const std::string& s) {
        return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    res::ResWriter res;
    if (contents.record)
        res.add(ResId::text("CUSTOM"), ResId::number(101), text(fields.Text()));
    if (contents.logo)
        res.add(ResId::number(kResTypeBitmap), ResId::number(kResLogoName), LogoBytes());
    if (contents.icon)
        res.add(ResId::number(kResTypeIcon), ResId::number(kResIconName), IconImageBytes());
    // The page is stored whatever the contents say, so a package without a record still holds a
    // file.
    res.add(ResId::number(kResTypeBookFile), ResId::text("CHAPTER1.HTM"), text("<p>One</p>"));
    return res.bytes();
}

// A form kept in a local of the test body is destroyed before the fixture, so ws outlives it.
class ReaderTest : public ::testing::Test {
protected:
    void SetBook(const RecordFields& fields, PackageContents contents = {}) {
        ws.SetPackage(MakePackage(fields, contents));
    }
    // frmmain over the current package, before Load.
    std::unique_ptr<frmmain> Build() { return std::make_unique<frmmain>(ws, ws.Package()); }
    // frmmain after its start-up sequence.
    std::unique_ptr<frmmain> Start(const RecordFields& fields = {}) {
        SetBook(fields);
        auto form = Build();
        form->Load();
        return form;
    }
    // Looks the window up on each call and dereferences it unchecked: use it only while a form
    // exists.
    fake::FakeWindow& Main() { return *ws.window("frmmain"); }
    fake::FakeWindow& About() { return *ws.window("frmAbout"); }

    fake::FakeWindowSystem ws;
};

} // namespace vellumo::testing
