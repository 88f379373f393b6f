#pragma once

namespace platform {

// Qt's own texts (the buttons of message and input boxes, the menus of text boxes) in the
// desktop's language, from the translations installed with Qt. The program's own texts are not
// translated. Call once after the QApplication exists; without a translation for the language
// Qt's texts stay English.
void loadQtTranslations();

} // namespace platform
