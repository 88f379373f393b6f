#pragma once

namespace platform {

// Reading the desktop's font configuration is a third of the main window's start-up on Linux
// (fontconfig parses some eighty XML files before the first text can be measured), and it needs
// nothing of the display. startReadingFonts() begins it on a helper thread, to overlap opening
// the display; call it once at the start of main(), before the QApplication exists and after
// the program's own changes to the environment.
// finishReadingFonts() waits for it a short while at most; call it before the first font is
// used. Nothing to do on Windows.
void startReadingFonts();
void finishReadingFonts();

} // namespace platform
