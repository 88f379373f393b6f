#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace Ui {
class Form2;
}

namespace platform {
class NetworkClient;
class Dialogs;
} // namespace platform

namespace netbrowse {

// A name from an enumeration record: the characters before the first NUL, at most 255 of them,
// from the platform's 8-bit encoding; an absent name reads as an empty text.
QString PointerToText(const std::optional<std::string>& address);

// The Path Information window Form2: asks for a domain or workgroup and lists the disk shares
// of its computers. Open() is the main window's Command19.
class PathInformation : public QObject {
    Q_OBJECT
public:
    PathInformation(platform::NetworkClient& network, platform::Dialogs& dialogs,
                    QObject* parent = nullptr);
    ~PathInformation() override;

    // Creates and shows the window (modeless, without an owner), or brings it to the front.
    void Open();
    // Whether a Path Information window is loaded and visible.
    bool isOpen() const;
    // The loaded window, or null; for the shell and for tests.
    QWidget* window() const;

signals:
    // The window was closed and destroyed.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form2Load();
    void Command1Click();
    void ListDomainShares(const QString& name);
    // False when the listing must stop (see yieldAndContinue).
    bool ListServerShares(const QString& name, unsigned listing);
    // Yields to the user interface; false when the listing that started as number listing must
    // stop because the window was closed or the list was started again meanwhile.
    bool yieldAndContinue(unsigned listing);
    void appendLine(const QString& line);

    platform::NetworkClient& network_;
    platform::Dialogs& dialogs_;
    QPointer<QWidget> form_;
    std::unique_ptr<Ui::Form2> ui_;
    // Counts the listings started; a listing whose number is no longer current stops.
    unsigned listing_ = 0;
};

} // namespace netbrowse
