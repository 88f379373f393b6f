#pragma once

// Makes the family "MS Sans Serif", which the forms use, available: the classic bitmap font when
// it is installed (Wine's copy on Linux), otherwise the closest font the desktop has. Call once
// after the QApplication exists and before any window is created.
void registerClassicFonts();

// Where registerClassicFonts() looks for the classic font file.
inline constexpr const char* classicFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
