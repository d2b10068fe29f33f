#pragma once

#include <windows.h>

namespace tarnwick {

// The window class of a panel: a child window without a caption, in its parent's colour (the
// system's window colour), drawn with a raised outer bevel 1 pixel wide. Its controls' commands
// and colour requests go on to its parent, so that the window that holds the panel handles its
// buttons as its own; give it WS_EX_CONTROLPARENT so that dialog navigation enters it.
class TPanel {
public:
    // The class name for CreateWindowEx; registers the class on first use. Empty when the class
    // cannot be registered.
    static const char* ClassName();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace tarnwick
