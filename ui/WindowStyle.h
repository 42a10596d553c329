// The style the editor's window is drawn with.
#pragma once

class QStyle;

namespace vantreo {

// Qt's Windows style: the window's controls have the sizes of classic
// Windows controls (21-pixel lists, 17-pixel scroll bars), and this style
// draws them the way they were laid out. It draws exactly as Qt's own; only
// the menu bar's overflow icon is read later (see WindowStyle.cpp). A new
// object each call, owned by the caller; null when this Qt has no Windows
// style.
QStyle* CreateWindowStyle();

}  // namespace vantreo
