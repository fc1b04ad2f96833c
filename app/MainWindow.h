#pragma once
// The process: one instance, the main window, the message and frame loop, the window procedure.
#include "platform/Messages.h"

#include <memory>

class Window;

// The main window "Sorvelin!" of class "_SORVELIN_", maximised, with its icon; none when no window
// can be made, or when the video driver shows none (no display). The messages its creation produced have reached MainWindowProc when it returns.
std::unique_ptr<Window> CreateMainWindow();

// The window procedure of "_SORVELIN_".
LRESULT MainWindowProc(Window* window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// One pass of the loop: takes one pending message and dispatches it, or, when none is pending,
// runs an idle tick. Returns false once WM_QUIT was taken.
bool RunLoopIteration();

// The whole process after the single-instance test: window, Application, loop. Returns the exit
// code, always 0.
int RunSorvelin();
