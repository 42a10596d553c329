#include "ui/Application.h"

#include <sys/stat.h>

#include <QApplication>
#include <QStyle>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/Fonts.h"
#include "ui/Language.h"
#include "ui/WindowStyle.h"

namespace vantreo {

void InitApplication(QApplication& app) {
    // The display name is what the platform puts in captions; with the window
    // titled the same, Qt adds nothing to it.
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationVersion(QStringLiteral(VANTREO_VERSION));
    // The installed desktop entry's name: Wayland desktops find the window's
    // icon and menu entry by it (on X11 the window class "Vantreo" does that).
    QApplication::setDesktopFileName(QStringLiteral(VANTREO_APP_ID));
    // Classic Windows controls, as the window was laid out (WindowStyle.h).
    if (QStyle* style = CreateWindowStyle()) app.setStyle(style);
    // The program speaks Japanese whatever the desktop's language, or English
    // when the user chose it (ui/Language.h), and so do Qt's own dialogs and
    // buttons (the file dialogs, "キャンセル").
    SetLanguage(RememberedLanguage());
    // The stand-in faces, where the program brings its own (Windows).
    AddShippedFonts();
}

namespace {

std::string EnvText(const EnvReader& env, const char* name) {
    const char* v = env(name);
    return v ? std::string(v) : std::string();
}

bool Contains(std::string haystack, std::string_view needle) {
    for (char& c : haystack) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return haystack.find(needle) != std::string::npos;
}

// Why a platform that draws on a display server has none, or "" when it has
// one or needs none.
std::string MissingDisplay(std::string_view platform, const EnvReader& env) {
    if (platform == "xcb") return EnvText(env, "DISPLAY").empty() ? "DISPLAY is not set" : "";
    if (platform.substr(0, 7) == "wayland") {
        if (!EnvText(env, "WAYLAND_DISPLAY").empty() || !EnvText(env, "WAYLAND_SOCKET").empty()) return "";
        // Without WAYLAND_DISPLAY the client library tries "wayland-0".
        const std::string runtime = EnvText(env, "XDG_RUNTIME_DIR");
        struct stat st {};
        if (!runtime.empty() && ::stat((runtime + "/wayland-0").c_str(), &st) == 0) return "";
        return "WAYLAND_DISPLAY is not set";
    }
    return "";
}

std::string g_platforms;  // what the application object is about to try
bool g_starting = false;
std::vector<std::pair<QtMsgType, std::pair<QString, QString>>> g_held;  // type, (category, text)
QtMessageHandler g_previous = nullptr;

void Pass(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previous) g_previous(type, context, text);
}

void StartupMessageFilter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (g_starting && type == QtFatalMsg &&
        text.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        // The first thing the platform said is the reason, e.g. "could not
        // connect to display :1".
        std::string why = "it could not start";
        for (const auto& held : g_held) {
            if (held.second.first.startsWith(QLatin1String("qt.qpa"))) {
                why = held.second.second.toStdString();
                break;
            }
        }
        std::fprintf(stderr, "vantreo: needs a graphical display; the Qt platform \"%s\" found none (%s)\n",
                     g_platforms.c_str(), why.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    // Everything said while the application object is made waits for the
    // outcome, not only the platform's own messages: Qt 6.8 also warns there
    // that a "C" locale is not UTF-8 (four lines), which would bury the one
    // line of a failed start. A start that succeeds passes them all on.
    if (g_starting && type != QtFatalMsg) {
        g_held.push_back({type, {QString::fromLatin1(context.category ? context.category : ""), text}});
        return;
    }
    Pass(type, context, text);
}

}  // namespace

std::string QtPlatformsFor(int argc, char** argv, const EnvReader& env) {
    std::string platforms;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform") platforms = argv[i + 1];
    }
    if (platforms.empty()) platforms = EnvText(env, "QT_QPA_PLATFORM");
#ifdef _WIN32
    // Windows has one platform, its own, and always a desktop to draw on.
    if (platforms.empty()) platforms = "windows";
#endif
    if (platforms.empty()) {
        platforms = "xcb";
        const std::string session = EnvText(env, "XDG_SESSION_TYPE");
        const bool gnome = Contains(EnvText(env, "XDG_CURRENT_DESKTOP"), "gnome") ||
                           Contains(EnvText(env, "XDG_SESSION_DESKTOP"), "gnome");
        if (session == "wayland" && !gnome) platforms = "wayland;xcb";
    }
    // "xcb:option=1;offscreen" -> "xcb;offscreen"
    std::string names;
    std::size_t start = 0;
    while (start <= platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (!name.empty()) names += (names.empty() ? "" : ";") + name;
        start = end + 1;
    }
    return names;
}

std::optional<std::string> NoDisplayLine(int argc, char** argv, const EnvReader& env) {
    const std::string platforms = QtPlatformsFor(argc, argv, env);
    std::vector<std::string> reasons;
    std::size_t start = 0;
    while (start <= platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) end = platforms.size();
        const std::string why = MissingDisplay(std::string_view(platforms).substr(start, end - start), env);
        if (why.empty()) return std::nullopt;  // this one can start
        if (std::find(reasons.begin(), reasons.end(), why) == reasons.end()) reasons.push_back(why);
        start = end + 1;
    }
    std::string because;
    for (const std::string& why : reasons) because += (because.empty() ? "" : ", ") + why;
    return "vantreo: needs a graphical display; the Qt platform \"" + platforms + "\" found none (" + because + ")";
}

void GuardStartupMessages(int argc, char** argv) {
    g_platforms = QtPlatformsFor(argc, argv, [](const char* name) { return std::getenv(name); });
    g_starting = true;
    g_previous = qInstallMessageHandler(StartupMessageFilter);
}

void StartupDone() {
    g_starting = false;
    for (const auto& held : g_held) {
        const QByteArray category = held.second.first.toLatin1();
        const QMessageLogContext withCategory(nullptr, 0, nullptr, category.constData());
        Pass(held.first, withCategory, held.second.second);
    }
    g_held.clear();
}

}  // namespace vantreo
