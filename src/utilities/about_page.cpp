#include "utilities/about_page.h"

namespace utilities {

AboutPage::AboutPage(QAbstractButton*, QAbstractButton*, QAbstractButton*,
                     std::function<std::uintptr_t()>, platform::Services&, QObject* parent)
    : QObject(parent) {}

} // namespace utilities
