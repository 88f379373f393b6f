/*
 * Keeps the name, path and drive texts of each button in a file of its own, one text per line, and
 * moves them between the files and the edit boxes. Load() checks each file through readTexts(),
 * fills the boxes and reports all problems in one message; Save() checks each row with
 * whyNotStorable() before writing it. They share keepFile_: Load() sets a button's flag when its
 * file exists but could not be used, Save() skips flagged files, and typing into a box or calling
 * Reset() clears the flag.
 */
#include "drives/drive_configuration.h"

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QStringList>

namespace drives {
namespace {

const QString programTitle = QStringLiteral("Varnel");

QString displayPath(const std::string& path) {
    return QDir::toNativeSeparators(platform::fromPath(path));
}

} // namespace

// Accepts CR, LF or CR LF as a line end. Lines the file lacks stay empty, and text beyond the last
// expected line is ignored. Example: "A\r\n\r\nC" gives "A", an empty line and "C".
ConfigLines parseConfigFile(const std::string& bytes) {
    ConfigLines lines;
    size_t position = 0;
    for (std::string& line : lines) {
        if (position >= bytes.size())
            break;
        const size_t end = bytes.find_first_of("\r\n", position);
        if (end == std::string::npos) {
            line = bytes.substr(position);
            position = bytes.size();
            break;
        }
        line = bytes.substr(position, end - position);
        position = end + 1;
        // Steps over the LF of a CR LF pair; otherwise it would count as an empty line and push
        // the following texts into the wrong boxes.
        if (bytes[end] == '\r' && position < bytes.size() && bytes[position] == '\n')
            ++position;
    }
    return lines;
}

// Ends the last line too. parseConfigFile() gives back the same lines provided none contains a
// line break, which whyNotStorable() checks before Save() gets here.
std::string formatConfigFile(const ConfigLines& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

DriveConfiguration::DriveConfiguration(const DriveButtonTable& table, platform::Files& files,
                                       platform::Dialogs& dialogs)
    : table_(table), files_(files), dialogs_(dialogs) {
    // Typing into a box of a file that could not be read lets Save write that file again.
    for (size_t button = 0; button < table_.size(); ++button) {
        for (QLineEdit* box : {table_[button].name, table_[button].path, table_[button].drive}) {
            // textEdited is emitted for the user's edits but not for setText(), so filling the
            // boxes in Load() does not clear the flag set there.
            QObject::connect(box, &QLineEdit::textEdited, box,
                             [this, button] { keepFile_[button] = false; });
        }
    }
}

// Without a configuration folder the result is the bare file name, a relative path that depends on
// the working folder.
std::string DriveConfiguration::filePath(int button) {
    const QString folder = platform::fromPath(files_.configFolder());
    const QString name = configFileName(button);
    return platform::toPath(folder.isEmpty() ? name : QDir(folder).filePath(name));
}

void DriveConfiguration::copyNamesToCaptions() {
    for (const DriveButtonRow& row : table_)
        row.connect->setText(row.name->text());
}

// Returns the reason the file cannot be used, or an empty string when it can. On a failure some of
// the texts may already be filled in, so the caller has to discard them.
QString DriveConfiguration::readTexts(const std::string& bytes, const DriveButtonRow& row,
                                      QString texts[3]) const {
    if (bytes.find('\0') != std::string::npos)
        return QStringLiteral("the file does not hold text");
    const ConfigLines lines = parseConfigFile(bytes);
    const QLineEdit* boxes[3] = {row.name, row.path, row.drive};
    for (size_t i = 0; i < lines.size(); ++i) {
        // The length is checked after decoding because maxLength() counts characters of the
        // decoded text, not bytes of the file.
        texts[i] = platform::fromStoredText(lines[i]);
        // A box would cut a longer text without a word, and Save would store the cut one.
        if (texts[i].size() > boxes[i]->maxLength()) {
            return QStringLiteral("line %1 is longer than the %2 characters its box takes")
                .arg(i + 1)
                .arg(boxes[i]->maxLength());
        }
    }
    return {};
}

void DriveConfiguration::Load() {
    QStringList problems;
    for (int button = 1; button <= int(table_.size()); ++button) {
        const DriveButtonRow& row = table_[size_t(button - 1)];
        const std::string path = filePath(button);
        std::string whyNot;
        const std::optional<std::string> bytes = files_.readFile(path, &whyNot);
        QString texts[3];
        QString problem;
        // Two kinds of failure end up in problem: the file could not be read, or its content does
        // not fit the boxes. In the second case bytes is set, so the file counts as existing
        // without asking files_ again.
        if (!bytes)
            problem = platform::fromPlatform8Bit(whyNot);
        else
            problem = readTexts(*bytes, row, texts);
        // A missing file holds nothing to lose: Save creates it.
        keepFile_[size_t(button - 1)] = !problem.isEmpty() && (bytes || files_.exists(path));
        if (!problem.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(displayPath(path), problem);
            for (QString& text : texts)
                text.clear();
        }
        row.name->setText(texts[0]);
        row.path->setText(texts[1]);
        row.drive->setText(texts[2]);
    }
    // Runs after all rows are filled, so the captions match the boxes; a button whose file failed
    // gets an empty caption.
    copyNamesToCaptions();

    if (!problems.isEmpty()) {
        dialogs_.messageBox(
            QStringLiteral("These drive-button configuration files could not be read:\n\n%1\n\n"
                           "Their boxes on the Configure page start empty. Save leaves each of "
                           "these files as it is until you type into one of its boxes; a missing "
                           "file is created.")
                .arg(problems.join('\n')),
            programTitle, platform::MessageIcon::Exclamation);
    }
}

// Returns the first obstacle found, or an empty string when all three texts can be stored.
QString DriveConfiguration::whyNotStorable(const DriveButtonRow& row) const {
    const struct {
        const QLineEdit* box;
        const char* what;
    } fields[] = {{row.name, "button name"}, {row.path, "path"}, {row.drive, "local drive"}};
    for (const auto& field : fields) {
        const QString text = field.box->text();
        // A line break would shift the later texts on the next load: the name "A\nB" would come
        // back as name "A" and path "B".
        if (text.contains('\r') || text.contains('\n')) {
            return QStringLiteral("the %1 contains a line break, which the file cannot hold")
                .arg(QLatin1String(field.what));
        }
        // Checked before Save() converts the text to 8 bits, so the user learns which character is
        // at fault and the old file stays untouched.
        const QString character = platform::firstUnencodableCharacter(text);
        if (!character.isEmpty()) {
            return QStringLiteral("the %1 contains the character \"%2\", which this computer's "
                                  "code page cannot store")
                .arg(QLatin1String(field.what), character);
        }
    }
    return {};
}

void DriveConfiguration::Save() {
    copyNamesToCaptions();
    // The files are written beside the program whatever the working folder has become.
    files_.setWorkingFolder(files_.programFolder());

    QStringList failures;
    for (int button = 1; button <= int(table_.size()); ++button) {
        const DriveButtonRow& row = table_[size_t(button - 1)];
        const std::string path = filePath(button);
        // The flag stays set after this, so each further Save() skips the file until an edit or
        // Reset() clears it.
        if (keepFile_[size_t(button - 1)]) {
            failures << QStringLiteral("%1: left as it was, since it could not be read at "
                                       "start-up and its boxes have not been changed.")
                            .arg(displayPath(path));
            continue;
        }
        const QString why = whyNotStorable(row);
        if (!why.isEmpty()) {
            failures << QStringLiteral("%1: not saved, %2.").arg(displayPath(path), why);
            continue;
        }
        // The order name, path, drive must match the order of the boxes in readTexts(), since the
        // file carries no labels.
        const ConfigLines lines = {platform::toPlatform8Bit(row.name->text()),
                                   platform::toPlatform8Bit(row.path->text()),
                                   platform::toPlatform8Bit(row.drive->text())};
        // Atomic, so a failed write leaves the file as it was; the other buttons are still
        // saved, since each file belongs to a button of its own.
        const platform::FileResult result =
            files_.writeFileAtomically(path, formatConfigFile(lines));
        if (!result.ok) {
            failures << QStringLiteral("%1: not saved, %2.")
                            .arg(displayPath(path), platform::fromPlatform8Bit(result.message));
        }
    }

    // Problems are gathered over all buttons, so one message names every file that was not
    // written.
    if (failures.isEmpty()) {
        dialogs_.messageBox(QStringLiteral("Configuration Saved"), QStringLiteral("Success"),
                            platform::MessageIcon::None);
        return;
    }
    dialogs_.messageBox(
        QStringLiteral("The configuration was not saved completely:\n\n%1\n\nThe files not named "
                       "here were saved. Everything you typed is still on the Configure page: "
                       "put the problem right and click Save again.")
            .arg(failures.join('\n')),
        programTitle, platform::MessageIcon::Exclamation);
}

void DriveConfiguration::Reset() {
    // Needed explicitly, because the setText() calls below do not emit textEdited. Captions and
    // files are not touched here; a later Save() brings both up to date.
    keepFile_.fill(false); // the user has put new values into every box
    for (const DriveButtonRow& row : table_) {
        row.name->setText(QStringLiteral("blank"));
        row.path->setText(QStringLiteral("blank"));
        row.drive->setText(QStringLiteral("blank"));
    }
}

} // namespace drives
