#include "platform/qt/factories.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace platform {
namespace {

// Qt asks through commitDataRequest when the desktop session is about to end the logon; a
// plain checkpoint asks too, but then interaction is not offered and nothing is refused.
class QtSession final : public Session {
public:
    void setLogoffHandler(std::function<bool()> refuseLogoff) override {
        handler_ = std::move(refuseLogoff);
        if (connected_ || !qGuiApp)
            return;
        connected_ = true;
        QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp,
                         [this](QSessionManager& manager) {
                             if (!handler_ || !manager.allowsInteraction())
                                 return;
                             // Cancelled while the interaction is still held, as the
                             // session protocol expects; otherwise it is handed back.
                             if (handler_())
                                 manager.cancel();
                             else
                                 manager.release();
                         });
    }

private:
    std::function<bool()> handler_;
    bool connected_ = false;
};

} // namespace

std::unique_ptr<Session> makeSession() {
    return std::make_unique<QtSession>();
}

} // namespace platform
