#pragma once

class QWidget;

// Makes the family "MS Sans Serif", which the forms use, available. The classic face is a
// bitmap font drawn for 96 dpi: it is used only on a screen of 96 logical dpi at device pixel
// ratio 1, found through fontconfig when the desktop has it or in classicFontFile (Wine's copy
// on Linux), and is optional. Anywhere else, or without it, a scalable stand-in of the
// desktop's takes its place. Call once after the QApplication exists and before any window is
// created. `fontFile` is where the classic face is looked for when fontconfig does not know it.
void registerClassicFonts(const char* fontFile);

// Gives a window's controls the face chosen by registerClassicFonts(): the stand-in for every
// text of the forms' family when the classic face is not used, and a bold stand-in for bold
// text when it is (the classic face has no bold strike and Qt does not embolden it). Call on a
// window after its controls are created; does nothing when no stand-in is needed.
void applyClassicFonts(QWidget* window);

// True when registerClassicFonts() chose the classic bitmap face.
bool classicFontInUse();

#ifndef VARNEL_CLASSIC_FONT_FILE
#define VARNEL_CLASSIC_FONT_FILE ""
#endif
// Where registerClassicFonts() looks for the classic face when the system's fonts lack it; the
// build sets it with -DVARNEL_CLASSIC_FONT_FILE=<file>. Empty: the system's fonts only.
inline constexpr const char* classicFontFile = VARNEL_CLASSIC_FONT_FILE;

inline void registerClassicFonts() {
    registerClassicFonts(classicFontFile);
}
