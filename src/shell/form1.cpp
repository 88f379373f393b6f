/*
 * Runs the main window: the constructor connects the form's numbered controls to the objects that
 * do the work, then Load() sets the starting state. From then on clicks are passed to those
 * objects or change the window's size and visibility. A close goes through closeEvent() to
 * QueryUnload(), which may refuse it, and then to Unload(), which warns, stores the lamps and
 * removes the tray icon. After that unloaded_ is set: further closes pass at once and requests to
 * show the window are ignored.
 */
#include "shell/form1.h"

#include "ui_form1.h"

#include "components/fonts.h"
#include "components/tray_icon.h"
#include "drives/drive_buttons.h"
#include "drives/drive_configuration.h"
#include "drives/lamp_states.h"
#include "netbrowse/path_information.h"
#include "platform/services.h"
#include "transfer/transfer_page.h"
#include "utilities/about_page.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>

namespace shell {
namespace {

const QString programTitle = QStringLiteral("Varnel");

const QString logoffMessage = QStringLiteral(
    "Please close Varnel before shutting down windows. If you leave Mapped Drives conected they "
    "will be connected automatically next time Windows restarts as long as the networked "
    "computer is still running. If there is a possiblility the networked computer will not be "
    "running please unmap drives before shuting down windows.");

// Shown by Unload() for information only; it cannot stop the close.
const QString mappedDrivesWarning = QStringLiteral(
    "You still have mapped drives if you are planning on shutting down windows these drives "
    "will be reconnected automatically next time windows starts. If there is a possibility the "
    "networked computer will not be running please unmap the drives before shutting down "
    "windows!");

} // namespace

// The order matters: setupUi() creates the controls that all later steps use, and Load() comes
// last because it needs the table and configuration_.
Form1::Form1(platform::Services& services, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Form1>()), services_(services) {
    ui_->setupUi(this);
    // A fixed single border with a close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    applyClassicFonts(this);
    // The About text was laid out to fill its box exactly, as a box without scroll bars.
    ui_->Text16->document()->setDocumentMargin(1);
    ui_->Text16->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->Text16->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->Text16->setPlainText(utilities::aboutText());

    // One row per drive, and the numbers follow a pattern: row n holds Text 3n-2 to 3n, Command
    // 2n-1 and 2n, and Shape n and n+5. Row 3, for example, has Text7 to Text9, Command5,
    // Command6, Shape3 and Shape8. The configuration, the drive buttons, the lamp storage and
    // Unload() all work on this table.
    table_ = {{
        {ui_->Text1, ui_->Text2, ui_->Text3, ui_->Command1, ui_->Command2, ui_->Shape1,
         ui_->Shape6},
        {ui_->Text4, ui_->Text5, ui_->Text6, ui_->Command3, ui_->Command4, ui_->Shape2,
         ui_->Shape7},
        {ui_->Text7, ui_->Text8, ui_->Text9, ui_->Command5, ui_->Command6, ui_->Shape3,
         ui_->Shape8},
        {ui_->Text10, ui_->Text11, ui_->Text12, ui_->Command7, ui_->Command8, ui_->Shape4,
         ui_->Shape9},
        {ui_->Text13, ui_->Text14, ui_->Text15, ui_->Command9, ui_->Command10, ui_->Shape5,
         ui_->Shape10},
    }};

    for (DriveListBox* drive : {ui_->Drive1, ui_->Drive2})
        drive->setFiles(&services_.files);
    // All six start on the working folder, which is read once.
    ui_->Dir1->setFiles(&services_.files);
    // Dir1 must be set up before this line, since its listing is handed on here and to File1;
    // File2 in turn takes its listing from Dir2.
    ui_->Dir2->setFiles(&services_.files, ui_->Dir1->listing());
    ui_->File1->setFiles(&services_.files, ui_->Dir1->listing());
    ui_->File2->setFiles(&services_.files, ui_->Dir2->listing());

    configuration_ =
        std::make_unique<drives::DriveConfiguration>(table_, services_.files, services_.dialogs);
    driveButtons_ = new drives::DriveButtons(table_, services_.network, services_.dialogs, this);

    // The command buttons by what they do; the form names them by number.
    auto& resetButton = *ui_->Command11;
    auto& exitButton = *ui_->Command12;
    auto& hideButton = *ui_->Command13;
    auto& saveButton = *ui_->Command14;
    auto& maxButton = *ui_->Command15;
    auto& copyRight = *ui_->Command16;
    auto& copyLeft = *ui_->Command17;
    auto& minButton = *ui_->Command18;
    auto& pathInformationButton = *ui_->Command19;
    auto& createFolderLeft = *ui_->Command20;
    auto& createFolderRight = *ui_->Command21;

    transfer::TransferControls controls;
    controls.left = {ui_->Drive1, ui_->Dir1, ui_->File1, &createFolderLeft};
    controls.right = {ui_->Drive2, ui_->Dir2, ui_->File2, &createFolderRight};
    controls.copyRight = &copyRight;
    controls.copyLeft = &copyLeft;
    transferPage_ = new transfer::TransferPage(controls, services_.files, services_.dialogs, this);

    pathInformation_ = new netbrowse::PathInformation(services_.network, services_.dialogs, this);
    // The window handle is passed as a function, so it is fetched only when wanted. Calling
    // winId() here would force the native window into being during construction.
    aboutPage_ = new utilities::AboutPage(
        ui_->cmdSysInfo, ui_->cmdEmail, ui_->cmdWebsite, [this] { return std::uintptr_t(winId()); },
        services_, this);

    trayIcon_ = new TrayIcon(windowIcon(), programTitle, this);
    trayIcon_->setObjectName(QStringLiteral("TrayIcon1"));

    connect(&maxButton, &QAbstractButton::clicked, this, [this] { setSizeMode(expandedMode); });
    connect(&minButton, &QAbstractButton::clicked, this, [this] { setSizeMode(normalMode); });
    connect(ui_->SSTab1, &SSTab::Click, this, [this] { tabClicked(); });
    connect(&hideButton, &QAbstractButton::clicked, this, [this] { hideWindow(); });
    connect(trayIcon_, &TrayIcon::UserAction, this, [this] { showFromNotificationArea(); });
    // Exit goes through close(), so it takes the same path through closeEvent() as the title bar's
    // button.
    connect(&exitButton, &QAbstractButton::clicked, this, [this] { close(); });
    connect(&saveButton, &QAbstractButton::clicked, this, [this] { configuration_->Save(); });
    connect(&resetButton, &QAbstractButton::clicked, this, [this] { configuration_->Reset(); });
    connect(&pathInformationButton, &QAbstractButton::clicked, pathInformation_,
            &netbrowse::PathInformation::Open);
    // With LogonEnding, QueryUnload() shows its message and returns true, meaning refused. The
    // handler holds this, so it must not outlive the window.
    services_.session.setLogoffHandler([this] { return QueryUnload(CloseReason::LogonEnding); });

    Load();
}

Form1::~Form1() {
    // Replaces the handler with an empty one, as the old one would call into a destroyed window.
    // The session service must therefore still exist at this point.
    services_.session.setLogoffHandler({});
}

void Form1::Load() {
    services_.files.setWorkingFolder(services_.files.programFolder());
    configuration_->Load();

    // Centred across the screen; the size mode then sets the top edge and the height.
    centreHorizontally();
    setSizeMode(normalMode);
    drives::restoreLampStates(table_, services_.settings);
}

// Uses the outer width, frame included. In an area 1920 wide starting at 0, a window 640 wide goes
// to (1920 - 640) / 2 = 640. The area's own x is added because a screen need not start at 0.
void Form1::centreHorizontally() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the window stays where it is.
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int outerWidth = frameGeometry().width();
    const int left = area.x() + (area.width() - outerWidth) / 2;
    if (left != x())
        move(left, y());
}

// frameChecks_ is zero until the first look has run, so later showings, such as from the
// notification area, do not centre the window again.
void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (frameChecks_ == 0)
        QTimer::singleShot(0, this, &Form1::centreByFrame);
}

// The window manager reports its frame shortly after the window is mapped: look a few times at
// the first showing, then never again (a move by the user is kept).
void Form1::centreByFrame() {
    // The looks end as soon as the frame makes the outer width differ from the inner one, or after
    // the tenth. That is nine waits of 50 ms, so a window without a side frame gives up after
    // about 450 ms.
    ++frameChecks_;
    if (frameGeometry().width() != width())
        centreHorizontally();
    else if (frameChecks_ < 10)
        QTimer::singleShot(50, this, &Form1::centreByFrame);
}

// A failure is only reported; Unload() carries on and the window still closes.
void Form1::storeIndicators() {
    if (!drives::storeLampStates(table_, services_.settings)) {
        services_.dialogs.messageBox(
            QStringLiteral("The states of the connection lamps could not be stored in your "
                           "settings. At the next start they show the states stored before."),
            programTitle, platform::MessageIcon::Exclamation);
    }
}

// Always the four assignments in this order: top edge, window height, tab strip, file lists.
void Form1::setSizeMode(const SizeMode& mode) {
    move(x(), twipsToPixels(mode.top));
    // The mode's height is that of the whole window, but setFixedHeight() sets the area inside the
    // frame, so the frame's share is taken off first.
    setFixedHeight(twipsToPixels(mode.height - frameHeightTwips));
    ui_->SSTab1->resize(ui_->SSTab1->width(), twipsToPixels(mode.tabHeight));
    for (FileListBox* list : {ui_->File1, ui_->File2})
        list->resize(list->width(), twipsToPixels(mode.fileHeight));
}

void Form1::tabClicked() {
    // So that a drive connected or disconnected meanwhile comes or goes in the panes.
    transferPage_->Refresh();
    // Changing tabs also takes an expanded window back to its normal size.
    setSizeMode(normalMode);
}

void Form1::hideWindow() {
    // Without a notification area a hidden window could never be brought back.
    if (TrayIcon::isAvailable())
        hide();
    else
        showMinimized();
}

// Also reached through bringToFront(), which can be called after the tray icon is gone; hence the
// check for unloaded_.
void Form1::showFromNotificationArea() {
    if (unloaded_)
        return;
    // show() alone would leave a minimised window minimised, and hideWindow() minimises it when
    // there is no notification area.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// Returns true to refuse the close. LogonEnding brings up the message and true; UserOrProgram and
// TaskManager give false without a message.
bool Form1::QueryUnload(CloseReason reason) {
    if (!refusesClose(reason))
        return false;
    services_.dialogs.messageBox(logoffMessage, programTitle, platform::MessageIcon::Critical);
    return true;
}

void Form1::closeEvent(QCloseEvent* event) {
    // Unload() has already run, so a repeated close must not warn and store a second time.
    if (unloaded_) {
        event->accept();
        return;
    }
    // The reason counts for one close only. It is taken and reset before any message box opens, so
    // a later close starts from UserOrProgram again.
    const CloseReason reason = closeReason_;
    closeReason_ = CloseReason::UserOrProgram;
    if (QueryUnload(reason)) {
        event->ignore();
        return;
    }
    Unload();
    event->accept();
}

void Form1::closeAs(CloseReason reason) {
    closeReason_ = reason;
    close();
    // Resets the reason once more, for a close() that returns without having reached closeEvent().
    closeReason_ = CloseReason::UserOrProgram;
}

void Form1::bringToFront() {
    showFromNotificationArea();
}

// Runs once, after the close has been agreed to. One visible connected lamp in any row is enough
// for the warning.
void Form1::Unload() {
    bool mapped = false;
    for (const drives::DriveButtonRow& row : table_)
        mapped |= row.connected->Visible();
    if (mapped) {
        services_.dialogs.messageBox(mappedDrivesWarning, QStringLiteral("Warning!"),
                                     platform::MessageIcon::Information);
    }
    storeIndicators();
    // Deleted now instead of with the window, because the window object may live on after closing
    // and the icon would stay behind.
    delete trayIcon_;
    trayIcon_ = nullptr;
    // Set before the signal, so a receiver that calls close() or bringToFront() already finds the
    // window unloaded.
    unloaded_ = true;
    emit unloaded();
}

// setSizeMode() changes the height, which leads here. At a height of 400 and a bar of 20, the bar
// moves to y = 380 and takes the full width.
void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The status bar stays docked to the bottom edge in both sizes.
    ui_->StatusBar1->setGeometry(0, height() - ui_->StatusBar1->height(), width(),
                                 ui_->StatusBar1->height());
}

} // namespace shell
