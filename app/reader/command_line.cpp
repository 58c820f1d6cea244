/*
 * Handles the options that end the program without showing the book: help, install and uninstall.
 * RunReaderCommand looks at the first argument, rejects extra ones and passes the two file
 * operations to InstallOrUninstall, which opens the running program as a book and reports each
 * path it installed, removed or kept. Results go to standard output, errors and kept files to
 * standard error. The status is 0 for success, 1 for a failed operation and 2 for wrong usage.
 */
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
    "                      ($XDG_DATA_HOME, else ~/.local/share), so it is in the desktop's menu;\n"
    "                      another book already there under the same name stays\n"
    "  --replace           after --install: replace whatever is there under the book's name\n"
    "  --uninstall         remove the files --install wrote, where they are unchanged\n"
    "  -h, --help          show this help and exit\n"
    "  --display=DISPLAY   the X display to show the book on (GTK's own options work too)\n";

// self is the program name put before error messages; replace matters only when install is true.
int InstallOrUninstall(bool install, Replace replace, const char* self) {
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
            for (const auto& p : InstallBook(*data_home, exe, *image, replace)) {
                std::cout << "installed " << p.string() << "\n";
            }
            // The same book installed by an earlier reader, under the id it gave it.
            for (const auto& p : RemoveEarlierInstall(*data_home, *image).removed) {
                std::cout << "removed " << p.string() << "\n";
            }
        } else {
            const Uninstalled done = UninstallBook(*data_home, *image);
            for (const auto& p : done.removed) {
                std::cout << "removed " << p.string() << "\n";
            }
            for (const auto& [p, why] : done.kept) {
                std::cerr << self << ": kept " << p.string() << ": " << why << "\n";
            }
            if (done.removed.empty() && done.kept.empty()) {
                std::cout << "this book is not installed in " << data_home->string() << "\n";
            }
            // Another book under this book's name: nothing of it was touched.
            if (done.removed.empty() && !done.kept.empty()) {
                return 1;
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
    // Only the first argument is examined, so --install after a GTK option is not acted on here
    // and the book is shown.
    const std::string_view arg = argv[1];
    const bool ours = arg == "--install" || arg == "--uninstall" || arg == "--help" || arg == "-h";
    if (!ours) {
        return std::nullopt;
    }
    // True for exactly "--install --replace". With --uninstall or --help, --replace counts as an
    // extra argument and leads to status 2 below.
    const bool replace =
        arg == "--install" && argc == 3 && std::string_view(argv[2]) == "--replace";
    if (argc > 2 && !replace) {
        std::cerr << argv[0] << ": " << arg << " takes nothing after it"
                  << (arg == "--install" ? " but --replace" : "") << "\n"
                  << kHelp;
        return 2;
    }
    if (arg == "--help" || arg == "-h") {
        std::cout << kHelp;
        return 0;
    }
    return InstallOrUninstall(arg == "--install", replace ? Replace::Yes : Replace::No, argv[0]);
}

} // namespace vellumo
