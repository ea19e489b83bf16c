#pragma once

#include <QString>

// A spreadsheet keeps a date or a time as a number of days (the "serial"), and only the cell's number format
// makes it show as 2026/12/25 or 14:30. A list file's column of dates read as bare numbers would reach every
// recipient as "46381": what the cell shows is read instead.
namespace norvi {

enum class SerialKind : unsigned char {
    Number,   // shown as a number (or a duration such as [h]:mm, which is no time of day)
    Date,     // yyyy/MM/dd
    Time,     // HH:mm, or HH:mm:ss when it has seconds
    DateTime, // yyyy/MM/dd HH:mm
};

// What a number format shows: by its built-in id (below 164), or by its own format code.
SerialKind NumberFormatKind(int numFmtId, const QString& formatCode);

// The serial `value` (days from the workbook's epoch, `date1904` for workbooks counted from 1904) in `kind`'s form;
// empty when it is no date a spreadsheet shows (negative, past the year 9999) or `kind` is Number.
QString SerialText(double value, SerialKind kind, bool date1904);

} // namespace norvi
