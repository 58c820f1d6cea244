#include "app/reader/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/resource/package.h"
#include "reader/book_install.h"

namespace vellumo {
namespace {

constexpr std::string_view kHelp =
    "usage: BOOK [OPTION]\n"
    "Shows the book this program carries.\n"
    "\n"
    "  --install           copy the book, its menu entry and its icon into your data folder\n"
    "                      ($XDG_DATA_HOME, else ~/.local/share), so it is in the desktop's menu\n"
    "  --uninstall         remove exactly the files --install wrote\n"
    "  -h, --help          show this help and exit\n"
    "  --display=DISPLAY   the X display to show the book on (GTK's own options work too)\n";

int InstallOrUninstall(bool install, const char* self) {
    const auto data_home = UserDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!data_home) {
        std::cerr << self << ": neither XDG_DATA_HOME nor HOME names a folder to install into\n";
        return 1;
    }
    try {
        // The running program's own file, even if it has been renamed since it started.
        const std::filesystem::path exe = "/proc/self/exe";
        const auto image = BookImage::open(exe);
        if (install) {
            for (const auto& p : InstallBook(*data_home, exe, image->package())) {
                std::cout << "installed " << p.string() << "\n";
            }
        } else {
            const auto removed = UninstallBook(*data_home, image->package());
            for (const auto& p : removed) {
                std::cout << "removed " << p.string() << "\n";
            }
            if (removed.empty()) {
                std::cout << "this book is not installed in " << data_home->string() << "\n";
            }
        }
        return 0;
    } catch (const Error& e) {
        std::cerr << self << ": " << e.what() << "\n";
        return 1;
    }
}

} // namespace

std::optional<int> RunReaderCommand(int argc, char** argv) {
    if (argc < 2) {
        return std::nullopt;
    }
    const std::string_view arg = argv[1];
    const bool ours = arg == "--install" || arg == "--uninstall" || arg == "--help" || arg == "-h";
    if (!ours) {
        return std::nullopt;
    }
    if (argc > 2) {
        std::cerr << argv[0] << ": " << arg << " takes nothing after it\n" << kHelp;
        return 2;
    }
    if (arg == "--help" || arg == "-h") {
        std::cout << kHelp;
        return 0;
    }
    return InstallOrUninstall(arg == "--install", argv[0]);
}

} // namespace vellumo
