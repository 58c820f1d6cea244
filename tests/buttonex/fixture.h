#pragma once
// A button on the in-memory host, created as a container creates a new instance.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "buttonex/button_ex.h"
#include "buttonex/button_ex_peer.h"
#include "platform/error.h"
#include "tests/fakes/host/memory_host.h"

namespace vellumo::testing {

using fakes::MemoryControlHost;

struct Rig {
    MemoryControlHost host;
    std::unique_ptr<ButtonEx> button;

    // fresh: Initialize only (every member still zero); otherwise InitProperties too.
    explicit Rig(bool init_properties = true) : button(std::make_unique<ButtonEx>(host)) {
        button->Initialize();
        if (init_properties) {
            button->InitProperties();
        }
        host.ClearLog();
        host.ContainerImpl().ClearChangedKeys();
    }

    ButtonEx& b() { return *button; }
    fakes::MemoryUserControl& uc() { return host.UserControlImpl(); }
    fakes::MemoryContainer& container() { return host.ContainerImpl(); }
    fakes::MemoryPictureBox& img() { return host.PictureBox("imgPicture"); }
    std::int32_t current_state() { return ButtonExPeer::CurrentState(*button); }
    int redraws() const {
        return static_cast<int>(
            std::count(host.Log().begin(), host.Log().end(), "UserControl.Cls"));
    }
};

} // namespace vellumo::testing
