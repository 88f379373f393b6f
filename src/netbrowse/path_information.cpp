/*
 * Asks for a domain or workgroup name, then walks two levels of the network: the containers listed
 * under that name, and under each of them the entries that become lines in Text50. The walk runs
 * on the user interface's thread and yields before each request for records, so a click, a close
 * or the object's destruction can come in the middle of it. Each listing therefore carries a
 * number taken from listing_ and goes on after a yield only while that number is current.
 */
#include "netbrowse/path_information.h"

#include "platform/dialogs.h"
#include "platform/network_client.h"
#include "platform/text_encoding.h"
#include "ui_form2.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QWidget>

#include <vector>

namespace netbrowse {

namespace {

constexpr std::uint32_t BufferBytes = 8000;
constexpr std::size_t NameArea = 255;

// Where the window's client area is placed each time it is created.
constexpr int ClientLeft = 3825 / 15;
constexpr int ClientTop = 555 / 15;

// The enumeration request for a container.
platform::NetResource request(const QString& remoteName) {
    platform::NetResource r;
    r.dwScope = platform::net::RESOURCE_GLOBALNET;
    r.dwType = platform::net::RESOURCETYPE_DISK;
    r.dwDisplayType = platform::net::RESOURCEDISPLAYTYPE_GENERIC;
    r.dwUsage = platform::net::RESOURCEUSAGE_CONNECTABLE;
    r.lpLocalName = std::string();
    r.lpRemoteName = platform::toPlatform8Bit(remoteName);
    r.lpComment = std::string();
    r.lpProvider = std::string();
    return r;
}

// Closes an enumeration on every way out of the listing that opened it.
class EnumGuard {
public:
    // The guard keeps its own reference to the network client, because PathInformation may be
    // destroyed during a yield and the handle must still be closed on the way out. Create it only
    // after openEnum has answered 0.
    EnumGuard(platform::NetworkClient& network, platform::NetworkClient::EnumHandle handle)
        : network_(network), handle_(handle) {}
    ~EnumGuard() { network_.closeEnum(handle_); }
    EnumGuard(const EnumGuard&) = delete;
    EnumGuard& operator=(const EnumGuard&) = delete;

private:
    platform::NetworkClient& network_;
    platform::NetworkClient::EnumHandle handle_;
};

} // namespace

QString PointerToText(const std::optional<std::string>& address) {
    if (!address)
        return QString();
    const std::string& bytes = *address;
    // find gives npos, the largest size_t, when there is no NUL, so the smaller length wins: 300
    // bytes without a NUL are cut to 255.
    const std::size_t end = std::min(bytes.find('\0'), std::min(bytes.size(), NameArea));
    return platform::fromPlatform8Bit(bytes.substr(0, end));
}

PathInformation::PathInformation(platform::NetworkClient& network, platform::Dialogs& dialogs,
                                 QObject* parent)
    : QObject(parent), network_(network), dialogs_(dialogs) {}

PathInformation::~PathInformation() {
    ++listing_;
    // The window has no parent to delete it. It goes here, while the members still exist, because
    // its destroyed signal runs the lambda from Open(), which resets ui_ and emits closed().
    delete form_.data();
}

void PathInformation::Open() {
    if (form_) {
        // Still loading: it shows itself when its first listing is done.
        if (form_->isVisible()) {
            form_->raise();
            form_->activateWindow();
        }
        return;
    }
    auto* form = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ui_ = std::make_unique<Ui::Form2>();
    ui_->setupUi(form);
    // Closing deletes the window; form_, a QPointer, then becomes null by itself, and the
    // destroyed handler below drops ui_ with it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setGeometry(ClientLeft, ClientTop, form->width(), form->height());
    form->setFixedSize(form->size());
    form->installEventFilter(this);
    form_ = form;
    connect(ui_->Command1, &QPushButton::clicked, this, &PathInformation::Command1Click);
    connect(form, &QObject::destroyed, this, [this] {
        ui_.reset();
        emit closed();
    });

    Form2Load();
    if (form_)
        form_->show();
}

bool PathInformation::isOpen() const {
    return form_ && form_->isVisible();
}

QWidget* PathInformation::window() const {
    return form_.data();
}

bool PathInformation::eventFilter(QObject* watched, QEvent* event) {
    // A listing running at a yield must not go on writing into a window that is going away.
    if (watched == form_ && event->type() == QEvent::Close)
        ++listing_;
    // Escape closes the window, from any of its controls (they leave the key to it).
    if (watched == form_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // close() sends a Close event through this same filter, which stops a running listing
            // too.
            form_->close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PathInformation::Form2Load() {
    const QString answer =
        dialogs_.inputBox(QStringLiteral("Please enter your networks Domain or Workgroup Name"),
                          QStringLiteral("Important"), QStringLiteral("Here"));
    if (!form_)
        return;
    ui_->Text51->setText(answer);
    ListDomainShares(ui_->Text51->text());
}

void PathInformation::Command1Click() {
    if (!form_)
        return;
    // A click during a yield runs the new listing inside the old one's processEvents. The old one
    // resumes only afterwards, finds its number out of date and adds nothing to the new text.
    ui_->Text50->setPlainText(QString());
    ListDomainShares(ui_->Text51->text());
}

bool PathInformation::yieldAndContinue(unsigned listing) {
    const QPointer<PathInformation> self(this);
    QCoreApplication::processEvents();
    // self comes first: if the object was destroyed during processEvents, its members must not be
    // read. The number is checked besides form_ because a closed window is deleted later, so form_
    // may still be set.
    return self && form_ && listing == listing_;
}

void PathInformation::appendLine(const QString& line) {
    QTextCursor end(ui_->Text50->document());
    end.movePosition(QTextCursor::End);
    end.insertText(line + QStringLiteral("\r\n"));
}

void PathInformation::ListDomainShares(const QString& name) {
    // Taking a new number also retires older listings: with 3 paused and 4 started, 3 stops at its
    // next check.
    const unsigned listing = ++listing_;
    const platform::NetResource container = request(name);
    platform::NetworkClient::EnumHandle handle = 0;
    if (network_.openEnum(platform::net::RESOURCE_GLOBALNET, platform::net::RESOURCETYPE_ANY, 0,
                          &container, handle) != 0)
        return;
    const EnumGuard guard(network_, handle);
    std::uint32_t bufferSize = BufferBytes;
    std::int32_t count = -1;
    std::vector<platform::NetResource> records;
    for (;;) {
        if (!yieldAndContinue(listing))
            return;
        // A nonzero answer ends the loop, whether the records ran out (259) or the call failed;
        // lines already added stay.
        if (network_.enumResource(handle, count, bufferSize, records) != 0)
            return;
        for (const platform::NetResource& record : records) {
            const QString remoteName = PointerToText(record.lpRemoteName);
            // Usage is compared as signed: 1 (connectable only) is skipped, 2 and 3 (container)
            // are opened, and a value with the top bit set is negative and skipped.
            if (static_cast<std::int32_t>(record.dwUsage) > 1 &&
                !ListServerShares(remoteName, listing))
                return;
        }
    }
}

bool PathInformation::ListServerShares(const QString& name, unsigned listing) {
    const platform::NetResource container = request(name);
    platform::NetworkClient::EnumHandle handle = 0;
    // A computer that cannot be opened counts as done, so that the walk goes on with the next one.
    if (network_.openEnum(platform::net::RESOURCE_GLOBALNET, platform::net::RESOURCETYPE_DISK, 0,
                          &container, handle) != 0)
        return true;
    const EnumGuard guard(network_, handle);
    std::uint32_t bufferSize = BufferBytes;
    std::int32_t count = -1;
    std::vector<platform::NetResource> records;
    for (;;) {
        if (!yieldAndContinue(listing))
            return false;
        if (network_.enumResource(handle, count, bufferSize, records) != 0)
            return true;
        for (const platform::NetResource& record : records)
            appendLine(PointerToText(record.lpLocalName) + PointerToText(record.lpRemoteName));
    }
}

} // namespace netbrowse
