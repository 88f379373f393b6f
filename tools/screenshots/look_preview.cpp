// Draws the program's components and pictures offscreen at their real sizes and fonts, for
// checking the look by eye without starting the program.
//
//   QT_QPA_PLATFORM=offscreen look_preview <file.png>

#include "components/ani_icon_button.h"
#include "components/flasher.h"
#include "components/fonts.h"
#include "components/sc_marquee.h"
#include "components/status_bar.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QTimer>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function and does not work
// inside one.
static void initResources() {
    Q_INIT_RESOURCE(varnel);
}

namespace {

QFont classic(int points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"), points);
    font.setBold(bold);
    return font;
}

} // namespace

// The widgets are children of one window and are placed by hand in its coordinates. The window
// deletes them, and being declared after app it goes before it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    initResources();
    registerClassicFonts();
    // Checked after QApplication has taken out the options it knows, so "-platform offscreen
    // out.png" still leaves argc at 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: look_preview <file.png>\n");
        return 2;
    }
    QWidget window;
    // Children without a font of their own, such as the version label, inherit this one.
    window.setFont(classic(8, false));
    window.resize(480, 330);

    struct Button {
        const char* caption;
        const char* animation;
        int w, h, points;
    };
    // The order matters: the pressed, disabled and focused buttons are picked by index further
    // down.
    const Button buttons[] = {
        {"Hide", "eye", 89, 33, 8},          {"Exit", "switch", 89, 33, 8},
        {"Save", "harddisk", 113, 41, 10},   {"Reset", "trashcan", 113, 41, 10},
        {"Support", "mailbox", 129, 41, 10}, {"Home Page", "hurricane", 129, 41, 10}};
    int x = 8, y = 8;
    QList<AniIconButton*> made;
    for (const Button& b : buttons) {
        auto* button = new AniIconButton(&window);
        button->setText(QString::fromLatin1(b.caption));
        button->setFont(classic(b.points, true));
        button->setAnimation(QStringLiteral(":/varnel/animations/%1.ani").arg(b.animation));
        button->setGeometry(x, y, b.w, b.h);
        made.append(button);
        x += b.w + 8;
        // Wraps after three buttons: x goes 8, 105, 202 and then 323, so Reset starts the second
        // row at y = 56.
        if (x > 300) {
            x = 8;
            y += 48;
        }
    }
    made[1]->setDown(true); // pressed look
    made[3]->setEnabled(false);

    // Lamps: connected green, not connected red; one of each caught dark.
    for (int i = 0; i < 4; ++i) {
        auto* lamp = new Flasher(&window);
        lamp->setColor(i % 2 ? QColor(255, 0, 0) : QColor(0, 255, 0));
        lamp->setGeometry(300 + 24 * i, 8, 17, 17);
    }

    // Banner on its blue panel, with the version label.
    auto* panel = new QLabel(&window);
    panel->setGeometry(8, 160, 217, 65);
    panel->setStyleSheet(QStringLiteral("background: rgb(0, 0, 255);"));
    auto* version = new QLabel(QStringLiteral("Version 3.0.0"), &window);
    version->setGeometry(80, 168, 65, 17);
    version->setStyleSheet(QStringLiteral("background: rgb(255, 0, 0); color: rgb(0, 0, 255);"));
    auto* banner = new ScMarquee(&window);
    banner->setGeometry(16, 192, 201, 25);
    banner->setFont(classic(10, true));
    banner->setTextColor(QColor(255, 255, 0));
    banner->setCaption(QStringLiteral("Varnel created by Orlisk Computers"));

    // Pictures.
    x = 240;
    for (const char* name :
         {"warning", "socket_plugged", "socket_unplugged", "arrow_right", "arrow_left"}) {
        auto* picture = new QLabel(&window);
        picture->setPixmap(QPixmap(QStringLiteral(":/varnel/pictures/%1.png").arg(name)));
        picture->setGeometry(x, 160, 32, 32);
        x += 40;
    }
    auto* logo = new QLabel(&window);
    logo->setPixmap(QPixmap(QStringLiteral(":/varnel/pictures/logo.png")));
    logo->setGeometry(240, 200, 68, 52);
    x = 320;
    for (const char* name : {"varnel", "form2", "form3"}) {
        auto* icon = new QLabel(&window);
        // An icon file may hold several sizes; this asks for the 32 x 32 one.
        icon->setPixmap(QIcon(QStringLiteral(":/varnel/icons/%1.ico").arg(name)).pixmap(32, 32));
        icon->setGeometry(x, 210, 32, 32);
        x += 40;
    }

    auto* bar = new StatusBar(&window);
    bar->setFont(classic(8, true));
    // Ends at the window's lower edge: 305 + 25 = 330.
    bar->setGeometry(0, 305, 469, 25);

    window.show();
    made[4]->setFocus();
    // The grab waits 700 ms inside the event loop so that pending events and timers are handled
    // first. The captured locals are still alive then, because exec returns only after quit.
    QTimer::singleShot(700, [&] {
        window.grab().save(QString::fromLocal8Bit(argv[1]));
        app.quit();
    });
    return app.exec();
}
