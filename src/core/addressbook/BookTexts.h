#pragma once

#include <QByteArray>
#include <QString>

// What the address book's editors say to the user, and the checks of what the user typed.
namespace norvi {

enum class NumberCheck {
    Valid,     // digits, optionally after a leading "+"
    Empty,     // nothing typed
    NotAscii,  // refused: "手機門號只能包含ASCII字元"
    Separator, // refused: ";" or "@" would split the number or mark it as the default when stored
    Control,   // refused: a tab or line break (pasted) makes the book's next load leave the number out
    Unusual,   // other ASCII: the user is asked whether to take it anyway
};

NumberCheck CheckMobileNumber(const QString& number);
// A typed or pasted text without the characters with codes 0x20 and below at its ends: a cell copied from a
// spreadsheet comes with a line break after it.
QString TrimmedTyped(const QString& typed);

QString NotAsciiNumberText();
QString SeparatorNumberText();
QString ControlNumberText();
// "輸入的內容 <number> 不是有效的手機門號，\n仍然想新增這個門號？" (or 修改 when a row is edited).
QString UnusualNumberQuestion(const QString& number, bool adding);
QString NoNumberText();
QString NumbersTooLongText(int bytes);

QString GroupOverfullText(); // the group editor's and the picker's OK with more than 1,000 entries
QString GroupNoRoomText();   // a new member for a group whose 1,000 slots are taken
QString GroupCycleText(const QString& groupName);
// The program's end while the book holds changes no save could write.
QString BookUnsavedAtExitText();

// A typed text turned into the Big5 bytes of a record field, or the reason it cannot be stored.
struct FieldText {
    bool ok = true;
    QByteArray bytes;
    QString error;
};

// Names are stored trimmed: characters with codes 0x20 and below are dropped from both ends. A text
// without a Big5 form, longer than the field, or with a control character inside, is refused with a message
// that names the field, rather than stored changed.
FieldText NameFieldText(const QString& typed, int width, const QString& fieldName);
// Descriptions are stored as typed.
FieldText PlainFieldText(const QString& typed, int width, const QString& fieldName);
// What an editor stores for a field it showed from `stored`: while the field's `text` is still what was
// shown, the stored bytes as they are; otherwise `typed`. A name that a writer cut at the field's end, inside
// a character, shows a "�" that has no Big5 form: the user who only changes a number is not sent to retype
// the name, and the name stays byte for byte.
FieldText KeptUnlessChanged(const QByteArray& stored, const QString& text, const FieldText& typed);

} // namespace norvi
