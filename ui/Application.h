// Application-wide settings of the editor, shared by the program and its
// tests so that both see the same title, style and fonts.
#pragma once

class QApplication;

namespace vantreo {

// The title that the task bar, the window and every message box show.
inline constexpr const char* kAppTitle = "Vantreo";

// Sets the application title and style. Call once, before any window shows.
void InitApplication(QApplication& app);

}  // namespace vantreo
