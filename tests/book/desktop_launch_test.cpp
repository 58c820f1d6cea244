// The .desktop file's Exec as the desktop runs it: GIO (which menus and docks of GNOME and
// others launch through) must take the entry and start the book at its very path, for
// paths that hold "%", blanks, quotes and the like, as desktop-file-validate takes them.

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "book/desktop_entry.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DesktopLaunch, GioTakesTheEntryAndStartsTheBookAtItsPath) {
    std::string pattern = (fs::temp_directory_path() / "vellumo-launch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    for (const std::string folder :
         {"plain", "100% sure", "a b=c%d", "50%%", "%f %u", "$x `q` \"d\" 'e' \\ %"}) {
        const fs::path program = dir / folder / "book";
        const fs::path ran = dir / (std::to_string(std::hash<std::string>()(folder)) + ".ran");
        fs::create_directories(program.parent_path());
        // The "book" says which path it was started as.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << ran.string() << "'\n";
        fs::permissions(program, fs::perms(0755));
        const fs::path entry = dir / "book.desktop";
        std::ofstream(entry) << DesktopEntryText({"org.vellumo.book.x-0", "X", ""}, program);

        const std::string validate = "/usr/bin/desktop-file-validate '" + entry.string() + "'";
        EXPECT_EQ(std::system(validate.c_str()), 0) << folder << "\n" << ReadText(entry);
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
        ASSERT_NE(info, nullptr) << "GIO refuses the entry for " << folder << "\n"
                                 << ReadText(entry);
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
            << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(info);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(ran) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Written in one printf; read once it is there and whole.
        std::string started;
        while (std::chrono::steady_clock::now() < deadline &&
               (started = ReadText(ran)) != program.string()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(started, program.string()) << folder;
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace vellumo
