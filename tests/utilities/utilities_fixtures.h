#pragma once

#include "platform/registry.h"
#include "platform/shell.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTest>

// Test doubles and small helpers shared by the utilities tests.
namespace utiltest {

// Passes every call to the real registry and notes which keys were opened and how many handles
// were closed.
class RecordingRegistry final : public platform::Registry {
public:
    explicit RecordingRegistry(platform::Registry& real) : real_(real) {}

    std::int32_t openKey(Key root, const std::string& subKey, std::uint32_t access,
                         Key& result) override {
        opened << QString::fromStdString(subKey);
        accessRights << access;
        std::int32_t rc = real_.openKey(root, subKey, access, result);
        if (rc == 0)
            ++openHandles;
        return rc;
    }
    std::int32_t queryValue(Key key, const std::string& valueName, std::uint32_t& type,
                            std::vector<std::uint8_t>& buffer, std::uint32_t& byteCount) override {
        bufferSizes << static_cast<int>(buffer.size());
        return real_.queryValue(key, valueName, type, buffer, byteCount);
    }
    std::int32_t closeKey(Key key) override {
        std::int32_t rc = real_.closeKey(key);
        if (rc == 0)
            --openHandles;
        return rc;
    }

    QStringList opened;
    QList<std::uint32_t> accessRights;
    QList<int> bufferSizes;
    int openHandles = 0;

private:
    platform::Registry& real_;
};

// Records each request; programs are started by the real shell when one is given.
class RecordingShell final : public platform::Shell {
public:
    struct Link {
        std::uintptr_t owner;
        QString target;
        QString folder;
    };

    explicit RecordingShell(platform::Shell* real = nullptr) : real_(real) {}

    std::intptr_t openLink(std::uintptr_t owner, const std::string& target,
                           const std::string& folder) override {
        links.push_back({owner, QString::fromStdString(target), QString::fromStdString(folder)});
        return real_ ? real_->openLink(owner, target, folder) : 42;
    }
    bool startProgram(const std::string& path) override {
        attempts << QString::fromStdString(path);
        const bool ok = real_ && real_->startProgram(path);
        if (ok)
            started << QString::fromStdString(path);
        return ok;
    }

    QList<Link> links;
    QStringList attempts;
    QStringList started;

private:
    platform::Shell* real_;
};

inline void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    f.close();
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A finished record ends with the line "END".
inline QByteArray waitForRecord(const QString& path, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray data = f.readAll();
            if (data.endsWith("END\n"))
                return data;
        }
        QTest::qSleep(10);
    }
    return {};
}

// A program that writes its own path into `record` when it runs.
inline void writeTool(const QString& path, const QString& record) {
    writeFile(path, "#!/bin/sh\nprintf '%s\\nEND\\n' \"$0\" > \"" + record.toUtf8() + "\"\n", true);
}

} // namespace utiltest
