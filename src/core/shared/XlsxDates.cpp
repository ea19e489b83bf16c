#include "core/shared/XlsxDates.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace norvi {

namespace {

// The letters of a format code outside its quoted texts, escaped characters and [...] parts (a colour, a
// locale, a condition); a bracket holding only h, m or s is an elapsed time, which is counted, not a time of day.
bool formatLetters(const QString& code, QString* letters) {
    const QString section = code.section(QLatin1Char(';'), 0, 0);
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = section.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = section.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (!inside.isEmpty() &&
                inside.count(QLatin1Char('h')) + inside.count(QLatin1Char('m')) + inside.count(QLatin1Char('s')) ==
                    inside.size())
                return false;
            i = end < 0 ? section.size() : end;
        } else if (c.isLetter()) {
            *letters += c.toLower();
        }
    }
    return true;
}

} // namespace

SerialKind NumberFormatKind(int numFmtId, const QString& formatCode) {
    // The built-in formats: 14 to 17 dates, 18 to 21 and 45 and 47 times, 22 both; 27 to 36 and 50 to 58 are the
    // East Asian built-ins (the Traditional Chinese ones: dates, and 32 to 35, 55 and 56 times). 46 is [h]:mm:ss.
    if (numFmtId < 164) {
        if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 31) || numFmtId == 36 ||
            (numFmtId >= 50 && numFmtId <= 54) || numFmtId == 57 || numFmtId == 58)
            return SerialKind::Date;
        if ((numFmtId >= 18 && numFmtId <= 21) || numFmtId == 45 || numFmtId == 47 ||
            (numFmtId >= 32 && numFmtId <= 35) || numFmtId == 55 || numFmtId == 56)
            return SerialKind::Time;
        if (numFmtId == 22)
            return SerialKind::DateTime;
        if (formatCode.isEmpty())
            return SerialKind::Number;
    }
    QString letters;
    if (!formatLetters(formatCode, &letters))
        return SerialKind::Number;
    // "m" is a month beside a year or a day, a minute beside an hour or a second.
    const bool date = letters.contains(QLatin1Char('y')) || letters.contains(QLatin1Char('d'));
    const bool time = letters.contains(QLatin1Char('h')) || letters.contains(QLatin1Char('s'));
    if (date && time)
        return SerialKind::DateTime;
    if (date)
        return SerialKind::Date;
    return time ? SerialKind::Time : SerialKind::Number;
}

QString SerialText(double value, SerialKind kind, bool date1904) {
    if (kind == SerialKind::Number || !std::isfinite(value) || value < 0 || value > 2958466)
        return QString();
    // To the second, as the spreadsheet shows it: 0.99999999 is the next day's 00:00.
    qint64 seconds = std::llround(value * 86400.0);
    qint64 days = seconds / 86400;
    seconds %= 86400;
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // Day 1 is 1900-01-01, and the count takes 1900 for a leap year: day 60 is a 29 February that never was
        // (its cell keeps its number), and every later day is one ahead.
        if (days == 60)
            return kind == SerialKind::Time ? QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm"))
                                            : QString();
        date = QDate(1899, 12, days < 60 ? 31 : 30).addDays(days);
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    QString clock = time.toString(time.second() != 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    switch (kind) {
    case SerialKind::Date:
        return date.toString(QStringLiteral("yyyy/MM/dd"));
    case SerialKind::Time:
        return clock;
    default:
        return date.toString(QStringLiteral("yyyy/MM/dd ")) + clock;
    }
}

} // namespace norvi
