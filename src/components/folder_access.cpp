#include "components/folder_access.h"

#include "platform/text_encoding.h"

#include <filesystem>
#include <system_error>

QString unreadableReason(const QString& folder) {
    if (folder.isEmpty())
        return QStringLiteral("No folder");
    const std::string bytes = platform::toPath(folder);
    const std::filesystem::path path(std::u8string(bytes.begin(), bytes.end()));
    std::error_code error;
    const std::filesystem::directory_iterator probe(path, error);
    if (!error)
        return {};
    return QString::fromLocal8Bit(error.message());
}
