#include "book/desktop_entry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"

namespace vellumo {

std::string EscapeDesktopString(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == ' ' && i == 0) {
            out += "\\s";
        } else if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i; // a C1 control (U+0080 to U+009F), such as the record's bytes 0x81 and 0x8D
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            out += c;
        }
    }
    return out;
}

std::string QuoteExecArgument(const std::string& arg) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string body;
    bool quote = arg.empty();
    for (const char c : arg) {
        if (kReserved.find(c) != std::string_view::npos) {
            quote = true;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            body += '\\';
        }
        body += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return quote ? '"' + body + '"' : body;
}

std::string DesktopExecValue(const std::string& exec_path) {
    if (exec_path.find('%') == std::string::npos) {
        return QuoteExecArgument(exec_path);
    }
    // "%%" is how the rules write a "%", and launchers expand it, but GIO checks that the
    // program exists before it expands anything, so it would look for ".../100%%/book"
    // and refuse the entry. A shell that runs its $0 keeps the "%" out of the program's
    // name; the path is an argument, which every launcher expands.
    return QuoteExecArgument("/bin/sh") + " -c " + QuoteExecArgument("exec \"$0\"") + " " +
           QuoteExecArgument(exec_path);
}

std::string DesktopEntryText(const BookIdentity& book, const std::string& exec_path) {
    // Nothing here is newer than 1.4, which the validators of current distributions (Debian
    // 12 among them) know; 1.5 readers take it as it is.
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
    // A name is required; a book without a title still gets one.
    const std::string name = EscapeDesktopString(book.title);
    text += "Name=" + (name.empty() ? std::string("Untitled book") : name) + "\n";
    if (const std::string author = EscapeDesktopString(book.author); !author.empty()) {
        text += "Comment=" + author + "\n";
    }
    text += "Exec=" + EscapeDesktopString(DesktopExecValue(exec_path)) + "\n";
    text += "Icon=" + book.id + "\n";
    text += "Terminal=false\n";
    text += "Categories=Education;Literature;\n";
    text += "StartupWMClass=" + book.id + "\n";
    return text;
}

std::vector<DataFile> DesktopFiles(const BookIdentity& book, const std::string& exec_path,
                                   const std::vector<IconPng>& icons) {
    const std::string entry = DesktopEntryText(book, exec_path);
    std::vector<DataFile> files{
        {"applications/" + book.id + ".desktop", {entry.begin(), entry.end()}}};
    for (const IconPng& icon : DesktopIconSet(icons)) {
        const std::string size = std::to_string(icon.width) + "x" + std::to_string(icon.height);
        files.push_back({"icons/hicolor/" + size + "/apps/" + book.id + ".png", icon.png});
    }
    return files;
}

std::vector<std::filesystem::path> WriteDataFiles(const std::filesystem::path& root,
                                                  const std::vector<DataFile>& files) {
    namespace fs = std::filesystem;
    std::vector<fs::path> written;
    for (const DataFile& f : files) {
        const fs::path path = root / f.path;
        const auto fail = [&](const std::string& why) {
            throw Error(ErrorCode::Failed, "cannot write " + path.string() + ": " + why);
        };
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            fail(ec.message());
        }
        const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp-" +
                                                    std::to_string(::getpid()));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail(std::strerror(errno));
        }
        std::size_t at = 0;
        while (at < f.bytes.size()) {
            const ssize_t n = ::write(fd, f.bytes.data() + at, f.bytes.size() - at);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                const std::string why = std::strerror(errno);
                ::close(fd);
                ::unlink(temp.c_str());
                fail(why);
            }
            at += static_cast<std::size_t>(n);
        }
        // The mode whatever the umask: menus and icon themes are read by everyone.
        bool ok = ::fchmod(fd, 0644) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
            const std::string why = std::strerror(errno);
            ::unlink(temp.c_str());
            fail(why);
        }
        written.push_back(path);
    }
    return written;
}

} // namespace vellumo
