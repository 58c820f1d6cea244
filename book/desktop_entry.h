#pragma once
// The files that make a book an application in the desktop's menu: its .desktop file
// (the Desktop Entry format, version 1.4) and its icon, one PNG per size, laid out as under a
// data directory (~/.local/share, /usr/share), so bookpack --desktop, the reader's
// --install and the Debian package all write the same files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "book/icon_png.h"
#include "book/identity.h"

namespace vellumo {

// The entry's text: Name from the title, Comment from the author, Exec the book at
// exec_path, Icon and StartupWMClass the book's id, Categories=Education;Literature;.
std::string DesktopEntryText(const BookIdentity& book, const std::string& exec_path);

struct DataFile {
    std::string path; // relative: applications/ID.desktop, icons/hicolor/NxN/apps/ID.png
    std::vector<std::uint8_t> bytes;
};

// The entry and the icon at every size of kDesktopIconSizes (DesktopIconSet of icons).
std::vector<DataFile> DesktopFiles(const BookIdentity& book, const std::string& exec_path,
                                   const std::vector<IconPng>& icons);

// Writes each file under root (making its folders), each through a temporary file
// renamed into place, readable by all (0644). Returns the paths written, in order.
// Throws Error(Failed) naming the file that could not be written.
std::vector<std::filesystem::path> WriteDataFiles(const std::filesystem::path& root,
                                                  const std::vector<DataFile>& files);

// A value of type string as a key file holds it: "\\", "\n", "\t", "\r" escaped, a
// leading blank as "\s", other control characters (C0, DEL and C1) dropped.
std::string EscapeDesktopString(const std::string& text);
// One Exec argument, quoted where the rules need it and with "%" doubled, before the
// string escaping above.
std::string QuoteExecArgument(const std::string& arg);
// The Exec value that runs the program at exec_path, before the string escaping: the
// quoted path, or for a path holding "%" the path handed to /bin/sh, so that both the
// validator and GIO take the entry.
std::string DesktopExecValue(const std::string& exec_path);

} // namespace vellumo
