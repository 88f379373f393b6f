/*
 * Supplies the Linux registry, backed by the export file at RegFileRegistry::SystemFile.
 */
#include "platform/factories.h"
#include "platform/linux/reg_file_registry.h"

namespace platform {

std::unique_ptr<Registry> makeRegistry() {
    return std::make_unique<RegFileRegistry>(RegFileRegistry::SystemFile);
}

} // namespace platform
