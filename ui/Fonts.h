// The window's fonts, in one table shared by the window and the start-up
// benchmark's bare baseline window, so that both ask font matching for the
// same faces at the same sizes.
//
// The window was drawn with MS Gothic, MS PGothic and Arial. Where those are
// missing, each font names a stand-in that is installed with the program's
// dependencies: IPAGothic and IPAPGothic (one small file each, made as metric
// stand-ins for MS Gothic and MS PGothic) and Liberation Sans. A stand-in may
// be asked for at a smaller pixel size, or narrower, than the drawn face
// where its glyphs are larger than the drawn face's at the same size, so
// that the tallest and widest texts fit the boxes and frames that the layout
// gives them: IPAPGothic's digits are wider than MS PGothic's bitmaps, and
// "90:10" must stay clear of the balance bar beside it.
#pragma once

#include <QFont>

namespace vantreo {

enum class Face { Gothic, PGothic, Arial };

struct WindowFontEntry {
    Face face;
    int pixels;          // character height of the drawn face
    bool bold;
    int standInPixels;   // character height of the stand-in
    int standInStretch = 100;  // width of the stand-in's glyphs, percent
};

// Which control uses which font.
inline constexpr WindowFontEntry kGothic13{Face::Gothic, 13, false, 13};       // Label63, Label65, Label11, Plase, e_name
inline constexpr WindowFontEntry kPGothic13{Face::PGothic, 13, false, 13};     // Label5, Label3, Label59, EfctBox
inline constexpr WindowFontEntry kBalanceFont{Face::PGothic, 13, false, 13, 86};  // EFCT_R1, EFCT_R2
inline constexpr WindowFontEntry kSourceFont{Face::PGothic, 15, false, 14};    // Src
inline constexpr WindowFontEntry kAmountFont{Face::PGothic, 16, false, 16};    // Src2
inline constexpr WindowFontEntry kSlotNameFont{Face::PGothic, 15, true, 14};   // EF1_NAME, EF2_NAME
inline constexpr WindowFontEntry kButtonFont{Face::Arial, 13, false, 13};      // EF1, EF2

// On Windows, where MS Gothic, MS PGothic or Arial may be missing (a Windows
// without its Japanese fonts), the stand-ins come with the program, in the
// fonts folder beside it: they are added for this program alone, and only
// when a drawn face is missing. Elsewhere the system has them installed, and
// this does nothing. Call once, after the application object is made.
void AddShippedFonts();

// The font for entry: the drawn face first, then its stand-in; at the drawn
// size when font matching gives the drawn face (it is installed), otherwise
// at the stand-in's size and width.
QFont WindowFont(const WindowFontEntry& entry);

}  // namespace vantreo
