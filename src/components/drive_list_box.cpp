#include "components/drive_list_box.h"

#include "platform/files.h"
#include "platform/text_encoding.h"

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &DriveListBox::Change);
    Refresh();
}

void DriveListBox::setFiles(platform::Files* files) {
    files_ = files;
    Refresh();
}

QString DriveListBox::Drive() const {
    return currentText();
}

void DriveListBox::setDrive(const QString& drive) {
    const int index = findText(drive);
    if (index >= 0)
        setCurrentIndex(index);
}

void DriveListBox::Refresh() {
    const QString selected = currentText();
    const QSignalBlocker blocker(this);
    clear();
    if (!files_) {
        addItem(QStringLiteral("/"));
    } else {
        for (const auto& drive : files_->listDrives()) {
            QString text = platform::fromPath(drive.name);
            if (!drive.description.empty())
                text += QStringLiteral(" [") + platform::fromPath(drive.description) + ']';
            addItem(text);
        }
    }
    const int index = findText(selected);
    setCurrentIndex(index >= 0 ? index : 0);
}
