#include "platform/settings.h"

#include "platform/linux/files_io.h"
#include "platform/linux/ini_text.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

// ~/.config/varnel/<application>.conf, in the INI text that QSettings wrote before, read and
// replaced through the stored-file rules: a named pipe, device or read-only file there is
// refused and left alone, a link stays a link, and lines the store does not know are kept.
class IniFileSettingsStore final : public Settings {
public:
    QString getSetting(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue) override {
        const std::optional<std::string> text = linux_fs::readFile(pathOf(application));
        if (!text)
            return defaultValue;
        const std::optional<std::string> value =
            ini_text::value(*text, toPlatform8Bit(section), toPlatform8Bit(key));
        return value ? fromPlatform8Bit(*value) : defaultValue;
    }

    bool saveSetting(const QString& application, const QString& section, const QString& key,
                     const QString& value) override {
        const std::string path = pathOf(application);
        std::optional<std::string> text = linux_fs::readFile(path);
        if (!text) {
            // Only a missing file is started afresh; anything else there is left as it is.
            if (linux_fs::exists(path))
                return false;
            text.emplace();
        }
        if (!linux_fs::makeFolders(linux_fs::userConfigFolder()))
            return false;
        const std::string updated = ini_text::withValue(*text, toPlatform8Bit(section),
                                                        toPlatform8Bit(key), toPlatform8Bit(value));
        return linux_fs::writeFileAtomically(path, updated).ok;
    }

private:
    static std::string pathOf(const QString& application) {
        return linux_fs::userConfigFolder() + "/" + toPath(application) + ".conf";
    }
};

} // namespace

std::unique_ptr<Settings> makeSettings() {
    return std::make_unique<IniFileSettingsStore>();
}

} // namespace platform
