#pragma once

class QWidget;

// Makes the family "MS Sans Serif", which the forms use, available: the classic bitmap font when
// it is installed (Wine's copy on Linux), otherwise the closest font the desktop has. Call once
// after the QApplication exists and before any window is created.
void registerClassicFonts();

// The classic bitmap font has no bold strike and Qt does not embolden it, so bold text of a
// window is given a bold stand-in while regular text keeps the classic font and its metrics.
// Call on a window after its controls are created; does nothing when no stand-in is needed.
void applyClassicFonts(QWidget* window);

// Where registerClassicFonts() looks for the classic font file.
inline constexpr const char* classicFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
