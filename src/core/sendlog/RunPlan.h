#pragma once

#include "core/sendlog/SendLogRow.h"
#include "core/shared/SaveFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <map>
#include <vector>

// The plan of a send run: every short message it is about to send, written beside the file its rows go to
// (the desktop program's journal, norvi-cli's ".partial") before its first request, and removed when the
// run has ended with a row for each. A run killed half-way leaves it, so whoever takes the rows over (the
// desktop program's next start, norvi-cli finish) adds a row for each message the run never reached.
//
// The file is "JOURNAL.plan", plain text in the program's encoding (Big5), written whole and put in place
// atomically. Its lines end with LF; fields are separated by a tab, and a tab, CR, LF or backslash inside a
// field is written as \t, \r, \n or \\:
//   norvi-plan 1
//   before  N                                   rows the journal held when the run began
//   M       SEGMENT                             a short message of the run's common text (in order)
//   R       IMAGE  NUMBER  NAME                 a recipient who gets the common text: one row per M line
//   S       IMAGE  NUMBER  NAME  SEGMENT ...    a recipient with a text of its own, one field per message
//   reach   N      BOOT                         added while the run goes (RunReach)
// The messages go out in the order of the R and S lines; IMAGE is the row's image (11, 14 or 15).
namespace norvi {

class RunPlanWriter {
public:
    // The plan of a run whose rows go to `journal`, which holds `rowsBefore` rows when the run begins.
    RunPlanWriter(const QString& journal, qint64 rowsBefore);

    bool open();
    // One recipient's short messages, in the order they are sent.
    void add(int image, const QByteArray& name, const QByteArray& number, const std::vector<QByteArray>& segments);
    // On disk, in place; false with errorString() (the plan is then not there, and nothing may be sent).
    bool commit();
    QString errorString() const;

private:
    void line(const QList<QByteArray>& fields);

    SaveFile m_file;
    qint64 m_before;
    std::vector<QByteArray> m_common; // the common text's segments, once an R line uses them
    bool m_commonWritten = false;
    QByteArray m_buffer;
};

// How far a run may have got, on disk before its requests. A kill leaves the journal whole, for its rows are
// written before their requests; a power cut can take the rows of the last second with it, and their messages
// would come back as never sent, for a resend to send again. So before a request whose row lies past the last
// mark, the plan gets the line "reach N BOOT", synced: the journal may hold N rows whose requests went out, in
// the machine's boot BOOT. Recovery in another boot calls the messages between the journal's end and N
// "可能已送出". A mark covers about a quarter of a second of sending, so a sync is shared by many requests and few
// messages more than went out are called uncertain.
class RunReach {
public:
    explicit RunReach(const QString& journal);
    ~RunReach();
    RunReach(const RunReach&) = delete;
    RunReach& operator=(const RunReach&) = delete;

    // Before the request of the journal's row `rows` - 1: the plan says on disk that it may have gone. False
    // with errorString(): the request must not go.
    bool cover(qint64 rows);
    QString errorString() const { return m_error; }

private:
    QString m_path;
    int m_fd = -1;
    qint64 m_mark = 0;
    qint64 m_step;
    QElapsedTimer m_sinceMark;
    QString m_error;
};

// The machine's boot, as the kernel names it (empty when it cannot be read).
QByteArray CurrentBootId();

QString RunPlanPath(const QString& journal);
// The plan goes once its run has a row for every message.
void RemoveRunPlan(const QString& journal);

// The rows to add for the messages of an interrupted run that have none in its journal.
struct UnreachedRows {
    bool planned = false; // a plan was found
    bool fits = true;     // the journal's rows are the plan's first messages, so the rest are known
    QString problem;      // why a plan that was found cannot be used
    std::vector<SendLogRow> rows;
    // The rows for the journal's records damaged amid sound ones that the plan names, by the record's place
    // (from 0): they stand in the records' places, "紀錄已損壞，可能已送出".
    std::map<qint64, SendLogRow> inPlace;
    int notSent = 0;        // the messages without a row: never sent
    int damaged = 0;        // the messages whose rows a power cut left damaged: they may have gone out
    int unnamed = 0;        // damaged records no plan names (DamagedRecordRow): counted by whoever writes them
    int answersDamaged = 0; // the desktop's answers damaged amid sound ones, left out: their rows keep earlier ones
};

// The text of the rows of the messages the run never reached.
QByteArray InterruptedNotSentText();
// The text of the row of a message whose record was damaged: it may have gone out.
QByteArray DamagedRecordText();
// The row that stands for a damaged record no plan names: its message is not known, only that it may have gone
// out. Its cells are empty but for the code -1 and DamagedRecordText(), so nothing sends it again or asks about it.
SendLogRow DamagedRecordRow();

// For `journal`, which holds `rowCount` whole rows: the plan's messages from the first without a row on, when the
// journal's last row goes to the number the plan has there. A run records each message's row before its request
// ("可能已送出" until the answer replaces it), so a message without a row never went out: its row says
// "未傳送：程式中斷", which 失敗重發 sends. The messages of records a power cut damaged at the journal's end
// (LogFileReader::damagedTail, not counted in `rowCount`) or amid the run's sound ones (`inPlace`) were reached:
// "紀錄已損壞，可能已送出". So were those the plan's last reach mark covers, when the machine has started again since
// (RunReach).
// The rows are the run's, as it would have written them: 傳送時間 is the run's (the booked time of a booked run, the
// time of its last row otherwise), and a booked run's rows have the booking's image; they are not counted, or
// resent, as if they came when the log was taken over.
UnreachedRows FindUnreachedRows(const QString& journal, qint64 rowCount);
// The same for a journal already read whole: its `rows` (those at the places `damagedAmid`, in order, stand for
// damaged records) and the number of damaged records at its end.
UnreachedRows FindUnreachedRows(const QString& journal, const std::vector<SendLogRow>& rows,
                                const std::vector<std::size_t>& damagedAmid, qint64 damagedTail);

// Adds what `more` found to `into` (the rows of several journals), a plan that does not fit included.
void AddUnreachedRows(UnreachedRows* into, const UnreachedRows& more);

// What recovery says of the rows it added (empty when it added none and every plan fitted).
QString UnreachedRowsText(const UnreachedRows& unreached);

} // namespace norvi
