#pragma once

#include <functional>

namespace platform {

// The desktop session. The handler is asked when the system is ending the user's logon
// (log-off, restart or shut-down); when it answers true the logon end is refused.
class Session {
public:
    virtual ~Session() = default;

    virtual void setLogoffHandler(std::function<bool()> refuseLogoff) = 0;
};

} // namespace platform
