#include "platform/font_setup.h"

// Qt reads the Windows fonts itself, with nothing to overlap.
namespace platform {

void startReadingFonts() {}
void finishReadingFonts() {}

} // namespace platform
