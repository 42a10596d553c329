// Application-wide settings of the editor, shared by the program and its
// tests so that both see the same title, style and fonts.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QApplication;

namespace vantreo {

// The title that the task bar, the window and every message box show.
inline constexpr const char* kAppTitle = "Vantreo";

// Sets the application title and style. Call once, before any window shows.
void InitApplication(QApplication& app);

// Reads an environment variable: null when it is not set.
using EnvReader = std::function<const char*(const char*)>;

// The Qt platforms the application object will try, in order, as Qt picks
// them: "-platform NAME" on the command line, else QT_QPA_PLATFORM, else the
// desktop session's (Wayland, then X11) or X11. Options after ":" dropped.
std::string QtPlatformsFor(int argc, char** argv, const EnvReader& env);

// Without a display Qt ends the program with an abort and a hint to
// reinstall it. Called before the application object exists, this says in one
// line what is missing instead, or nothing when a display is there (or the
// platform needs none, such as offscreen).
std::optional<std::string> NoDisplayLine(int argc, char** argv, const EnvReader& env);

// Keeps start-up quiet and its failure clear, from before the application
// object is made: drops Qt's notice that XDG_RUNTIME_DIR is not set (as for
// root, whose login sets none; Qt then uses a private folder of its own, and
// nothing is wrong), and, should the platform still fail to start (a display
// that is named but cannot be reached), prints one line naming it and exits
// with status 1, and nothing else. Every other message goes on as before
// once the application object is made.
void GuardStartupMessages(int argc, char** argv);

// Ends the start-up phase: messages held back while the platform started
// are passed on.
void StartupDone();

}  // namespace vantreo
