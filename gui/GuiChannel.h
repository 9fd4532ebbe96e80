#pragma once
// The log channel of the GUI toolkit's own records ("app_Gui").
namespace Gui {

struct GuiChannel {
    static const char* name() { return "app_Gui"; }
};

}  // namespace Gui
