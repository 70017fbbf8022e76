// The exception barrier: Qt does not let exceptions pass through its event loop, so the
// application's notify catches whatever a handler lets out and hands it to the
// application object (CWinApp::ProcessWndProcException); the loop goes on.
#pragma once

#include <exception>
#include <string>

// The text of an exception for the user: what() of a standard exception, else a fixed
// text.
std::string DescribeException(std::exception_ptr e);
