#pragma once

#include "fake_dialogs.h"
#include "fake_files.h"
#include "fake_network.h"
#include "fake_settings.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/session.h"
#include "platform/shell.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// An empty registry: every key is missing (2, file not found).
class FakeRegistry final : public platform::Registry {
public:
    std::int32_t openKey(Key, const std::string&, std::uint32_t, Key&) override { return 2; }
    std::int32_t queryValue(Key, const std::string&, std::uint32_t&, std::vector<std::uint8_t>&,
                            std::uint32_t&) override {
        return 2;
    }
    std::int32_t closeKey(Key) override { return 0; }
};

// Records what would have been opened or started; nothing runs.
class FakeShell final : public platform::Shell {
public:
    std::intptr_t openLink(std::uintptr_t, const std::string& target, const std::string&) override {
        links.push_back(target);
        return 42;
    }
    bool startProgram(const std::string& programPath) override {
        programs.push_back(programPath);
        return true;
    }
    std::vector<std::string> links;
    std::vector<std::string> programs;
};

// Keeps the log-off handler so a test can play the desktop asking to end the logon.
class FakeSession final : public platform::Session {
public:
    void setLogoffHandler(std::function<bool()> refuseLogoff) override {
        handler = std::move(refuseLogoff);
    }
    // What the program answered: true when it refused the end of the logon.
    bool endLogon() { return handler && handler(); }

    std::function<bool()> handler;
};

// Every service, the files ones real but rooted in a test folder.
struct FakeServices {
    explicit FakeServices(const QString& programFolder) : files(programFolder.toStdString()) {
        network.answerNoNetwork();
    }

    platform::Services services() {
        return {network, files, registry, shell, settings, dialogs, session};
    }

    FakeNetwork network; // without a network
    FakeFiles files;
    FakeRegistry registry;
    FakeShell shell;
    FakeSettings settings;
    FakeDialogs dialogs;
    FakeSession session;
};

} // namespace testsupport
