#pragma once

#include <QString>
#include <array>

class QAbstractButton;
class QLineEdit;
class Flasher;

namespace drives {

// The controls of one drive button N (1 to 5): the three configuration boxes Text(3N-2),
// Text(3N-1), Text(3N), the connect button Command(2N-1), the "Unmap" button Command(2N), the
// connected lamp ShapeN and the not-connected lamp Shape(N+5).
struct DriveButtonRow {
    QLineEdit* name = nullptr;
    QLineEdit* path = nullptr;
    QLineEdit* drive = nullptr;
    QAbstractButton* connect = nullptr;
    QAbstractButton* disconnect = nullptr;
    Flasher* connected = nullptr;
    Flasher* notConnected = nullptr;
};

using DriveButtonTable = std::array<DriveButtonRow, 5>;

// "config1.ini" to "config5.ini".
inline QString configFileName(int button) {
    return QStringLiteral("config%1.ini").arg(button);
}

} // namespace drives
