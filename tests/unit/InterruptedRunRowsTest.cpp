// What `norvi-cli finish` and the desktop's take-over of a journal make of a killed run's records: the rows added for
// the messages it never reached are the run's (its time, its booking), and records damaged amid sound ones keep their
// places without costing the rows after them, none of them sent again on its own.
#include "support/CliFixture.h"

#include "core/sendlog/DesktopJournal.h"
#include "core/sendlog/LogStream.h"
#include "core/sendlog/RunPlan.h"
#include "core/shared/Big5.h"
#include "core/shared/Clock.h"
#include "core/workers/MonthUsage.h"
#include "core/workers/StopRows.h"

#include <QProcessEnvironment>

namespace norvi {
namespace {

using test::CliRun;
using test::readLog;
using test::textList;

// A row a run wrote: its number, 傳送時間, 傳送碼 and the image of that cell.
SendLogRow runRow(const QByteArray& number, const QByteArray& time, const QByteArray& code, int codeImage = ImageNone) {
    SendLogRow row;
    row.image = ImageTyped;
    row.texts[ColMobile] = number;
    row.texts[ColSendTime] = time;
    row.texts[ColSendCode] = code;
    row.texts[ColSendResult] = code == "0"    ? "ok(MsgId:" + number + time + ")"
                               : code == "-1" ? StopRows::inFlightText()
                                              : "refused";
    row.texts[ColContent] = "text";
    row.codeImage = codeImage;
    return row;
}

// What a killed run leaves beside `file`: its records (the count -1) and its plan, the messages from `before` on.
void leaveRun(const QString& file, const std::vector<SendLogRow>& rows, qint64 before,
              const std::vector<QByteArray>& planned) {
    LogStream stream;
    ASSERT_TRUE(stream.create(file));
    ASSERT_TRUE(stream.appendRows(rows));
    stream.close();
    RunPlanWriter plan(file, before);
    ASSERT_TRUE(plan.open());
    for (const QByteArray& number : planned)
        plan.add(ImageTyped, "", number, {"text"});
    ASSERT_TRUE(plan.commit());
}

// Byte texts as a failure prints them readably.
std::vector<std::string> readable(const QList<QByteArray>& texts) {
    std::vector<std::string> out;
    for (const QByteArray& text : texts)
        out.push_back(fromBig5(text).toStdString());
    return out;
}

// Each row as "number time code codeImage".
QList<QByteArray> stamps(const std::vector<SendLogRow>& rows, std::size_t from) {
    QList<QByteArray> out;
    for (std::size_t i = from; i < rows.size(); ++i)
        out << rows[i].texts[ColMobile] + ' ' + rows[i].texts[ColSendTime] + ' ' + rows[i].texts[ColSendCode] + ' ' +
                   QByteArray::number(rows[i].codeImage);
    return out;
}

// Each row as "number code result".
QList<QByteArray> results(const std::vector<SendLogRow>& rows) {
    QList<QByteArray> out;
    for (const SendLogRow& row : rows)
        out << row.texts[ColMobile] + ' ' + row.texts[ColSendCode] + ' ' + row.texts[ColSendResult];
    return out;
}

class InterruptedRunRowsTest : public test::CliTest {
protected:
    void TearDown() override { Clock::reset(); }

    // norvi-cli finish of `partial`, the program's clock at `now`.
    CliRun finishAt(const QString& partial, const QDateTime& now) const {
        return run(textList({"finish", partial}), QString(), [now](QProcess& process) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("NORVI_TEST_NOW"), now.toString(Qt::ISODate));
            process.setProcessEnvironment(env);
        });
    }
};

// A run killed in December and finished in January: the rows of the messages it never reached are December's, so
// the month's usage counts them where the run was; a booked run's keep the booked time and the booking's image, as
// its answered rows have them. A booked run killed before any answer shows nothing of its booking but the time its
// rows carry, and a run killed before its first row has only its plan's time.
TEST_F(InterruptedRunRowsTest, UnreachedMessagesKeepTheRunsTimeAndBookingWhenTakenOverLater) {
    const QByteArray booked = "20270105090000";
    const QDateTime planWritten(QDate(2026, 12, 31), QTime(12, 0, 0));
    struct Case {
        const char* what;
        std::vector<SendLogRow> rows;
        qint64 before; // rows of earlier runs
        QList<QByteArray> added;
    };
    const std::vector<Case> cases{
        {"a December run",
         {runRow("0911", "20261231235930", "0"), runRow("0922", "20261231235958", "-1")},
         0,
         {"0933 20261231235958 -1 -1", "0944 20261231235958 -1 -1"}},
        {"a booked run",
         {runRow("0911", booked, "0", ImageReservation), runRow("0922", booked, "-1")},
         0,
         {"0933 " + booked + " -1 16", "0944 " + booked + " -1 16"}},
        {"a booked run refused once",
         {runRow("0911", booked, "5", ImageReservation), runRow("0922", booked, "-1")},
         0,
         {"0933 " + booked + " -1 16", "0944 " + booked + " -1 16"}},
        {"a booked run killed in its first request",
         {runRow("0911", booked, "-1")},
         0,
         {"0922 " + booked + " -1 -1", "0933 " + booked + " -1 -1", "0944 " + booked + " -1 -1"}},
        {"after an earlier booked run",
         {runRow("0900", booked, "0", ImageReservation), runRow("0911", "20261231120005", "-1")},
         1,
         {"0922 20261231120005 -1 -1", "0933 20261231120005 -1 -1", "0944 20261231120005 -1 -1"}},
        {"killed before its first row",
         {},
         0,
         {"0911 20261231120000 -1 -1", "0922 20261231120000 -1 -1", "0933 20261231120000 -1 -1",
          "0944 20261231120000 -1 -1"}},
    };
    const QDateTime january(QDate(2027, 1, 3), QTime(10, 0, 0));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<QByteArray> planned{"0911", "0922", "0933", "0944"};
        const QString partial = path(QStringLiteral("run%1.log.Ab12Cd.partial").arg(++n));
        const QString journal = path(QStringLiteral("norvi-journal-%1-1.log").arg(n));
        for (const QString& file : {partial, journal}) {
            ASSERT_NO_FATAL_FAILURE(leaveRun(file, c.rows, c.before, planned));
            QFile plan(RunPlanPath(file));
            ASSERT_TRUE(plan.open(QIODevice::ReadWrite));
            ASSERT_TRUE(plan.setFileTime(planWritten, QFileDevice::FileModificationTime));
        }
        const CliRun finished = finishAt(partial, january);
        ASSERT_EQ(finished.exitCode, 0) << finished.err.toStdString();
        const QString log = path(QStringLiteral("run%1.log").arg(n));
        EXPECT_EQ(readable(stamps(readLog(log), c.rows.size())), readable(c.added));

        Clock::setFixed(january);
        DesktopJournal next(path(QStringLiteral("taker%1").arg(n)));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("taker%1").arg(n))));
        std::vector<SendLogRow> rows;
        QString error;
        ASSERT_TRUE(next.adopt(DesktopJournal::readLeftBehind(QStringList{journal}), &rows, nullptr, &error))
            << error.toStdString();
        EXPECT_EQ(readable(stamps(rows, c.rows.size())), readable(c.added));
        next.rowsSettled();
        Clock::reset();
        if (n == 1) {
            // The figures the user reads: the whole run is December's, January has none of it.
            const MonthUsage december = CountMonthUsage(QDate(2026, 12, 1), {log});
            EXPECT_EQ(december.total.shortMessages, 4);
            EXPECT_EQ(december.total.failed, 2);
            EXPECT_EQ(CountMonthUsage(QDate(2027, 1, 1), {log}).total.shortMessages, 0);
        }
    }
}

// A record damaged amid sound ones (zeros a power cut left, or bytes written over) no longer refuses the file: the
// rows after it are the gateway's answers as much as those before. It keeps its place, as the message the run's plan
// names there or as its log's record when the file is that log carried on, or else as a row that says only that it
// was damaged; either way "可能已送出", so a resend never sends it on its own.
TEST_F(InterruptedRunRowsTest, FinishKeepsTheRecordsAfterADamagedOneAndResendsNoneOfItsMessages) {
    const QByteArray maybe = big5("紀錄已損壞，可能已送出");
    const QByteArray inFlight = StopRows::inFlightText();
    const QByteArray notSent = InterruptedNotSentText();
    const auto sent = [](const QByteArray& number) { return runRow(number, "20261201090000", "0"); };
    const auto answered = [&](const QByteArray& number) {
        SendLogRow row = sent(number);
        row.texts[ColQueryCode] = "0";
        row.texts[ColQueryResult] = "delivered";
        return row;
    };
    struct Case {
        const char* what;
        std::vector<SendLogRow> log; // the log the partial carries on; none when empty
        std::vector<SendLogRow> partial;
        std::vector<QByteArray> planned; // the run's plan, of the messages after the log's rows; none when empty
        int damaged;                     // the record written over
        QList<QByteArray> finished;
        const char* says;
        std::vector<QByteArray> resent; // by `resend` of the finished log
    };
    const std::vector<Case> cases{
        {"a send run's record amid its rows",
         {},
         {sent("0911"), sent("0922"), sent("0933"), runRow("0944", "20261201090000", "-1")},
         {"0911", "0922", "0933", "0944", "0955"},
         1,
         {"0911 0 ok(MsgId:091120261201090000)", "0922 -1 " + maybe, "0933 0 ok(MsgId:093320261201090000)",
          "0944 -1 " + inFlight, "0955 -1 " + notSent},
         "1 則簡訊的紀錄已損壞",
         {"0955"}},
        {"a run without its plan",
         {},
         {sent("0911"), sent("0922"), sent("0933")},
         {},
         1,
         {"0911 0 ok(MsgId:091120261201090000)", " -1 " + maybe, "0933 0 ok(MsgId:093320261201090000)"},
         "1 筆紀錄已損壞，沒有傳送計畫",
         {}},
        {"a query's copy of its log",
         {sent("0911"), sent("0922"), sent("0933")},
         {answered("0911"), answered("0922"), answered("0933")},
         {},
         1,
         {"0911 0 ok(MsgId:091120261201090000)", "0922 0 ok(MsgId:092220261201090000)",
          "0933 0 ok(MsgId:093320261201090000)"},
         "已以",
         {}},
        {"a resend's own row after its copy",
         {runRow("0911", "20261201090000", "7")},
         {runRow("0911", "20261201090000", "7"), sent("0911"), runRow("0922", "20261201090000", "-1")},
         {"0911", "0922", "0933"},
         1,
         {"0911 7 refused", "0911 -1 " + maybe, "0922 -1 " + inFlight, "0933 -1 " + notSent},
         "1 則簡訊的紀錄已損壞",
         {"0933"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString log = path(QStringLiteral("damaged%1.log").arg(++n));
        const QString partial = log + QStringLiteral(".Ab12Cd.partial");
        if (!c.log.empty())
            writeLog(log, c.log);
        if (c.planned.empty()) {
            LogStream stream;
            ASSERT_TRUE(stream.create(partial));
            ASSERT_TRUE(stream.appendRows(c.partial));
            stream.close();
        } else {
            ASSERT_NO_FATAL_FAILURE(leaveRun(partial, c.partial, qint64(c.log.size()), c.planned));
        }
        {
            QFile file(partial);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.seek(qint64(sizeof(qint32)) + c.damaged * qint64(sizeof(sLogRecord))));
            file.write(QByteArray(qint64(sizeof(sLogRecord)), n % 2 ? '\0' : '\x7f'));
        }
        const CliRun finished = run(textList({"finish", partial}));
        ASSERT_EQ(finished.exitCode, 0) << finished.err.toStdString();
        EXPECT_TRUE(test::says(finished.err, QString::fromUtf8(c.says))) << finished.err.toStdString();
        EXPECT_EQ(readable(results(readLog(log))), readable(c.finished));
        EXPECT_FALSE(QFileInfo::exists(partial));

        const std::size_t before = sentNumbers().size();
        const CliRun resend = run(textList({"resend", "--log", log}));
        const std::vector<QByteArray> all = sentNumbers();
        EXPECT_EQ(std::vector<QByteArray>(all.begin() + std::ptrdiff_t(before), all.end()), c.resent);
    }
}

} // namespace
} // namespace norvi
