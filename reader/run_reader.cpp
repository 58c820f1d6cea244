#include "reader/run_reader.h"

#include <iostream>

#include "platform/error.h"
#include "reader/frmmain.h"

namespace vellumo {

namespace {

int CannotOpen(ui::WindowSystem& ws, const std::string& what) {
    const std::string text = "This book cannot be opened: " + what + ".";
    std::cerr << text << '\n';
    ws.MessageBox(text, "Vellumo Reader", ui::MessageIcon::Critical);
    return 1;
}

} // namespace

int RunReader(ui::WindowSystem& ws, bool remember) {
    std::unique_ptr<frmmain> main;
    try {
        const ResourcePackage& package = ws.Package();
        // Checked before any window exists; the record itself is read once, by start-up.
        // A damaged package can also throw from this lookup or from start-up itself.
        if (!package.find(ResId::text(std::string(kResRecordType)), ResId::number(kResRecordName)))
            return CannotOpen(ws, "the book package holds no book record");
        main = std::make_unique<frmmain>(ws, package, remember);
        main->Load();
    } catch (const Error& e) {
        main.reset();
        return CannotOpen(ws, e.what());
    }
    main->Show();
    ws.Run();
    return 0;
}

} // namespace vellumo
