#include "core/sendlog/RunPlan.h"

#include "core/sendlog/LogFile.h"
#include "core/sendlog/LogRecord.h"
#include "core/shared/Big5.h"
#include "core/shared/Clock.h"
#include "core/shared/FixedField.h"
#include "core/shared/SystemErrorText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace norvi {

namespace {

const QByteArray kMagic = "norvi-plan 1";
constexpr qint64 kRecordsStart = 4; // the record count before the records
constexpr qsizetype kBufferBytes = qsizetype(256) * 1024;
const QByteArray kReach = "reach";
// A reach mark is meant to last about this long at the run's pace, within these many rows.
constexpr qint64 kMarkMs = 250;
constexpr qint64 kFirstStep = 8;
constexpr qint64 kMostStep = 4096;

QByteArray escaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray unescaped(QByteArrayView field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const char next = field[++i];
        out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return out;
}

// One planned short message.
struct PlannedMessage {
    int image = ImageNone;
    QByteArray name;
    QByteArray number;
    QByteArray segment;
};

// The last reach mark a plan holds (RunReach).
struct ReachMark {
    qint64 rows = 0;
    QByteArray boot;
};

// Reads the plan's messages in order, handing each to `each` with its index; false (with `problem`) when
// the file is not a plan this program wrote.
bool readPlan(const QString& path, qint64* before, ReachMark* reach,
              const std::function<void(qint64, const PlannedMessage&)>& each, QString* problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("無法讀取 %1：%2").arg(path, file.errorString());
        return false;
    }
    const auto bad = [&] {
        *problem = QStringLiteral("%1 不是本程式寫的傳送計畫").arg(path);
        return false;
    };
    if (file.readLine().trimmed() != kMagic)
        return bad();
    const QList<QByteArray> head = file.readLine().trimmed().split('\t');
    bool ok = false;
    *before = head.size() == 2 && head[0] == "before" ? head[1].toLongLong(&ok) : -1;
    if (!ok || *before < 0)
        return bad();
    std::vector<QByteArray> common;
    bool commonOpen = false; // M lines in a row add to the common text; one after others starts a new one
    qint64 index = 0;
    while (!file.atEnd()) {
        QByteArray text = file.readLine();
        const bool whole = text.endsWith('\n');
        if (whole)
            text.chop(1);
        if (text.isEmpty())
            continue;
        const QList<QByteArray> fields = text.split('\t');
        const QByteArray& kind = fields[0];
        // A mark is synced before any request relies on it, so one a power cut cut short (without its line
        // end, or zeros where it was written) was relied on by none: it is passed over.
        if (text.contains('\0') || (kind == kReach && (!whole || fields.size() != 3)))
            continue;
        if (kind == kReach) {
            const qint64 rows = fields[1].toLongLong(&ok);
            if (!ok || rows < 0)
                return bad();
            *reach = ReachMark{rows, fields[2]};
            continue;
        }
        if (kind == "M" && fields.size() == 2) {
            if (!commonOpen)
                common.clear();
            common.push_back(unescaped(fields[1]));
            commonOpen = true;
            continue;
        }
        commonOpen = false;
        if ((kind != "R" && kind != "S") || fields.size() < 4)
            return bad();
        PlannedMessage message;
        message.image = fields[1].toInt(&ok);
        if (!ok)
            return bad();
        message.number = unescaped(fields[2]);
        message.name = unescaped(fields[3]);
        if (kind == "R") {
            for (const QByteArray& segment : common) {
                message.segment = segment;
                each(index++, message);
            }
            continue;
        }
        for (qsizetype k = 4; k < fields.size(); ++k) {
            message.segment = unescaped(fields[k]);
            each(index++, message);
        }
    }
    return true;
}

// What a journal's records say of the run that wrote its last ones.
struct JournalRecords {
    qint64 damagedTail = 0;            // records a power cut damaged at its end, not among its rows
    std::vector<qint64> damagedAmid;   // records damaged amid sound ones, by place
    QByteArray lastNumber;             // of its last row
    bool lastRead = false;             // the last row could be read
    QByteArray lastTime;               // its last row's 傳送時間
    qint64 lastAnswered = -1;          // the last row the gateway answered (a code other than -1)
    int lastAnsweredImage = ImageNone; // the image of that row's 傳送碼: a booked run's answers have the booking's
};

// What one row at `index` of a journal of `rowCount` rows adds to what is known of its records.
void noteRow(JournalRecords* found, qint64 index, qint64 rowCount, const SendLogRow& row) {
    static const QByteArray notAnswered = QByteArray::number(-1);
    if (row.texts[ColSendCode] != notAnswered) {
        found->lastAnswered = index;
        found->lastAnsweredImage = row.codeImage;
    }
    if (index == rowCount - 1) {
        found->lastRead = true;
        found->lastNumber = row.texts[ColMobile];
        found->lastTime = row.texts[ColSendTime];
    }
}

// Every record of the journal, which holds `rowCount` whole rows, once.
JournalRecords readJournal(const QString& journal, qint64 rowCount) {
    JournalRecords found;
    LogFileReader reader(journal);
    reader.readEveryWholeRecord();
    reader.passDamagedRecords();
    if (!reader.open())
        return found;
    found.damagedTail = reader.damagedTail();
    SendLogRow row;
    for (qint64 index = 0; reader.next(row); ++index) {
        if (reader.lastDamaged())
            found.damagedAmid.push_back(index);
        else
            noteRow(&found, index, rowCount, row);
    }
    return found;
}

UnreachedRows findUnreached(const QString& journal, qint64 rowCount, const JournalRecords& records);

} // namespace

RunPlanWriter::RunPlanWriter(const QString& journal, qint64 rowsBefore)
    : m_file(RunPlanPath(journal)), m_before(rowsBefore) {}

bool RunPlanWriter::open() {
    if (!m_file.open())
        return false;
    m_buffer = kMagic + "\nbefore\t" + QByteArray::number(m_before) + '\n';
    return true;
}

void RunPlanWriter::line(const QList<QByteArray>& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_buffer += '\t';
        m_buffer += escaped(fields[i]);
    }
    m_buffer += '\n';
    if (m_buffer.size() >= kBufferBytes) {
        m_file.write(m_buffer);
        m_buffer.clear();
    }
}

void RunPlanWriter::add(int image, const QByteArray& name, const QByteArray& number,
                        const std::vector<QByteArray>& segments) {
    // The run's common text is written once; each recipient who gets it costs one short line.
    if (!m_commonWritten) {
        m_common = segments;
        m_commonWritten = true;
        for (const QByteArray& segment : m_common)
            line({"M", segment});
    }
    const QByteArray imageText = QByteArray::number(image);
    if (segments == m_common) {
        line({"R", imageText, number, name});
        return;
    }
    QList<QByteArray> fields{"S", imageText, number, name};
    for (const QByteArray& segment : segments)
        fields.append(segment);
    line(fields);
}

bool RunPlanWriter::commit() {
    m_file.write(m_buffer);
    m_buffer.clear();
    return m_file.commit();
}

QString RunPlanWriter::errorString() const {
    return m_file.errorString();
}

RunReach::RunReach(const QString& journal) : m_path(RunPlanPath(journal)), m_step(kFirstStep) {}

RunReach::~RunReach() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RunReach::cover(qint64 rows) {
    if (rows <= m_mark)
        return true;
    const auto fail = [this](int error) {
        m_error = QStringLiteral("傳送計畫 %1 無法寫入磁碟：%2").arg(m_path, SystemErrorText(error));
        return false;
    };
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0)
            return fail(errno);
    }
    // The next mark lasts about kMarkMs at the pace the last one was used up.
    if (m_sinceMark.isValid())
        m_step = std::clamp(m_step * kMarkMs / std::max<qint64>(1, m_sinceMark.elapsed()), qint64(1), kMostStep);
    const qint64 mark = rows - 1 + m_step;
    const QByteArray line = kReach + '\t' + QByteArray::number(mark) + '\t' + CurrentBootId() + '\n';
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(m_fd, line.constData() + done, std::size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fdatasync(m_fd) != 0)
        return fail(errno);
    m_mark = mark;
    m_sinceMark.start();
    return true;
}

QByteArray CurrentBootId() {
    static const QByteArray id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }();
    return id;
}

QString RunPlanPath(const QString& journal) {
    return journal + QStringLiteral(".plan");
}

void RemoveRunPlan(const QString& journal) {
    QFile::remove(RunPlanPath(journal));
}

QByteArray InterruptedNotSentText() {
    return big5(QStringLiteral("未傳送：程式中斷"));
}

QByteArray DamagedRecordText() {
    return big5(QStringLiteral("紀錄已損壞，可能已送出"));
}

SendLogRow DamagedRecordRow() {
    SendLogRow row;
    row.texts[ColSendCode] = QByteArray::number(-1);
    row.texts[ColSendResult] = DamagedRecordText();
    return row;
}

UnreachedRows FindUnreachedRows(const QString& journal, qint64 rowCount) {
    if (!QFile::exists(RunPlanPath(journal)))
        return UnreachedRows();
    return findUnreached(journal, rowCount, readJournal(journal, rowCount));
}

UnreachedRows FindUnreachedRows(const QString& journal, const std::vector<SendLogRow>& rows,
                                const std::vector<std::size_t>& damagedAmid, qint64 damagedTail) {
    if (!QFile::exists(RunPlanPath(journal)))
        return UnreachedRows();
    JournalRecords records;
    records.damagedTail = damagedTail;
    records.damagedAmid.assign(damagedAmid.begin(), damagedAmid.end());
    const qint64 rowCount = qint64(rows.size());
    std::size_t amid = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (amid < damagedAmid.size() && damagedAmid[amid] == index) {
            ++amid;
            continue;
        }
        noteRow(&records, qint64(index), rowCount, rows[index]);
    }
    return findUnreached(journal, rowCount, records);
}

namespace {

UnreachedRows findUnreached(const QString& journal, qint64 rowCount, const JournalRecords& records) {
    UnreachedRows result;
    const QString path = RunPlanPath(journal);
    result.planned = true;
    // The records a power cut left damaged at the journal's end, or amid sound ones, stand for messages the run had
    // reached: each was recorded before its request, so it may have gone out, and is never taken for one that did not.
    const qint64 damagedTail = records.damagedTail;
    qint64 before = 0;
    const auto misfit = [&result](const QString& why) {
        result.fits = false;
        result.problem = why;
        result.rows.clear();
        result.inPlace.clear();
        result.notSent = 0;
        result.damaged = 0;
        return result;
    };
    // The run's rows are the plan's first messages, in order: the last of them names the same number.
    qint64 reached = -1;
    qint64 total = 0;
    QByteArray plannedLast;
    const QByteArray code = QByteArray::number(-1);
    // The rows the run would have written: its own time, and a booked run's booking. Before its first row the run
    // had only its plan, written as it began.
    QByteArray sendTime;
    int codeImage = ImageNone;
    const auto stampOfRun = [&] {
        if (rowCount > before && records.lastRead) {
            sendTime = records.lastTime;
            codeImage = records.lastAnswered >= before ? records.lastAnsweredImage : int(ImageNone);
            return;
        }
        const QDateTime planned = QFileInfo(path).lastModified();
        sendTime = (planned.isValid() ? planned : Clock::now()).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    };
    std::size_t amid = 0; // the next of records.damagedAmid
    QString problem;
    ReachMark reach;
    const bool read = readPlan(
        path, &before, &reach,
        [&](qint64 index, const PlannedMessage& message) {
            if (reached < 0) {
                reached = rowCount - before;
                stampOfRun();
            }
            total = index + 1;
            if (index == reached - 1)
                plannedLast = message.number;
            SendLogRow row;
            row.image = message.image;
            row.texts[ColName] = message.name;
            row.texts[ColMobile] = message.number;
            row.texts[ColSendTime] = sendTime;
            row.codeImage = codeImage;
            row.texts[ColSendCode] = code;
            row.texts[ColContent] = message.segment;
            if (index < reached) {
                const qint64 place = before + index;
                while (amid < records.damagedAmid.size() && records.damagedAmid[amid] < place)
                    ++amid;
                if (amid == records.damagedAmid.size() || records.damagedAmid[amid] != place)
                    return;
                row.texts[ColSendResult] = DamagedRecordText();
                result.inPlace.emplace(place, row);
                ++result.damaged;
                return;
            }
            const bool recordLost = index < reached + damagedTail;
            row.texts[ColSendResult] = recordLost ? DamagedRecordText() : InterruptedNotSentText();
            result.rows.push_back(row);
            ++(recordLost ? result.damaged : result.notSent);
        },
        &problem);
    if (!read)
        return misfit(problem);
    const qint64 runRows = rowCount - before;
    if (runRows < 0 || runRows + damagedTail > total)
        return misfit(QStringLiteral("傳送紀錄的筆數與傳送計畫不符"));
    if (runRows > 0 && (!records.lastRead || records.lastNumber != plannedLast))
        return misfit(QStringLiteral("傳送紀錄的最後一筆不是傳送計畫中的簡訊"));
    // In the boot the run went in, the page cache kept every row it wrote: the journal is whole. After a
    // restart the rows of its last moments may be gone, and the messages the last mark covers may have gone out.
    const QByteArray boot = CurrentBootId();
    if (reach.rows > 0 && (boot.isEmpty() || reach.boot != boot)) {
        const qint64 lost = std::clamp(reach.rows - rowCount - damagedTail, qint64(0), qint64(result.notSent));
        for (qint64 k = damagedTail; k < damagedTail + lost; ++k)
            result.rows[std::size_t(k)].texts[ColSendResult] = DamagedRecordText();
        result.notSent -= int(lost);
        result.damaged += int(lost);
    }
    return result;
}

} // namespace

void AddUnreachedRows(UnreachedRows* into, const UnreachedRows& more) {
    into->unnamed += more.unnamed;
    into->answersDamaged += more.answersDamaged;
    if (!more.planned)
        return;
    into->planned = true;
    if (!more.fits) {
        into->fits = false;
        into->problem = more.problem;
    }
    into->rows.insert(into->rows.end(), more.rows.begin(), more.rows.end());
    into->notSent += more.notSent;
    into->damaged += more.damaged;
}

QString UnreachedRowsText(const UnreachedRows& unreached) {
    QString problem;
    if (!unreached.fits)
        problem = QStringLiteral("程式中斷時的傳送計畫無法使用（%1），其中的簡訊未補上紀錄。").arg(unreached.problem);
    QString text;
    if (unreached.damaged > 0)
        text = QStringLiteral(
                   "程式中斷時有 %1 "
                   "則簡訊的紀錄已損壞，已補上「紀錄已損壞，可能已送出」，請先查詢收訊人是否已收到再決定是否重發。")
                   .arg(unreached.damaged);
    if (unreached.unnamed > 0)
        text += QStringLiteral(
                    "另有 %1 筆紀錄已損壞，沒有傳送計畫可查出是哪則簡訊，已補上內容空白的「紀錄已損壞，可能已送出」。")
                    .arg(unreached.unnamed);
    if (unreached.answersDamaged > 0)
        text += QStringLiteral("另有 %1 筆查詢結果的紀錄已損壞，已略過，這些簡訊保留原先的結果。")
                    .arg(unreached.answersDamaged);
    if (unreached.notSent == 0)
        return text + problem;
    text += QStringLiteral("程式中斷時尚有 %1 則簡訊沒有傳送紀錄，已補上「未傳送：程式中斷」").arg(unreached.notSent);
    return text + QStringLiteral("。") + problem;
}

} // namespace norvi
