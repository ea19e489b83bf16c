#include "core/sendlog/DesktopJournal.h"

#include "core/sendlog/LogFile.h"
#include "core/shared/Big5.h"
#include "core/shared/Clock.h"
#include "core/shared/OpLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <memory>

namespace norvi {

namespace {

const QString kPrefix = QStringLiteral("norvi-journal-");

// A message by its number and the MsgId of its acceptance ("...(MsgId:X)"; the whole send result of a row without
// one).
QByteArray messageKey(const SendLogRow& row) {
    static const QByteArray marker("MsgId:");
    const QByteArray& result = row.texts[ColSendResult];
    QByteArray id = result;
    if (const qsizetype at = result.indexOf(marker); at >= 0) {
        const qsizetype from = at + marker.size();
        const qsizetype close = result.indexOf(')', from);
        id = result.mid(from, close < 0 ? -1 : close - from);
    }
    return row.texts[ColMobile] + '\0' + id;
}

// What the files of a journal left behind are (which file, how long, when written), absent ones included.
QByteArray journalFiles(const QString& journal) {
    QByteArray files;
    for (const QString& path : {journal, DesktopJournal::answersPath(journal), RunPlanPath(journal)}) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            files += "-;";
            continue;
        }
        for (const qint64 n : {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                               qint64(st.st_mtim.tv_nsec)})
            files += QByteArray::number(n) + ',';
        files += ';';
    }
    return files;
}

// Every record of the ".log" at `path` into `rows`, each damaged amid sound ones as an empty row whose place goes to
// `damaged`. False when nothing was recorded (no file, or one shorter than a count); a file that holds records nobody
// can read sets `refusal`.
bool readRecords(const QString& path, std::vector<SendLogRow>* rows, std::vector<std::size_t>* damaged,
                 qint64* damagedTail, QString* refusal) {
    LogFileReader reader(path);
    reader.passDamagedRecords();
    if (!reader.open()) {
        if (QFileInfo(path).size() >= qint64(sizeof(qint32)))
            *refusal = QStringLiteral("無法讀取 %1：%2。")
                           .arg(path, reader.refused() ? reader.refusal() : reader.errorString());
        return false;
    }
    rows->reserve(std::size_t(reader.available()));
    SendLogRow row;
    while (reader.next(row)) {
        if (reader.lastDamaged())
            damaged->push_back(rows->size());
        rows->push_back(row);
    }
    *refusal = reader.refusal();
    *damagedTail = reader.damagedTail();
    return true;
}

// A journal file held locked while its rows are taken, so two programs never both take it.
class HeldJournal {
public:
    explicit HeldJournal(const QString& path) {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~HeldJournal() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldJournal(const HeldJournal&) = delete;
    HeldJournal& operator=(const HeldJournal&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The journals' rows, each followed by the rows its interrupted run's plan adds and the answers of rows it does
// not hold; `taken` gets the journals taken, held until they are removed once the rows are safe elsewhere.
void takeJournals(std::vector<LeftJournal>* journals, std::vector<std::unique_ptr<HeldJournal>>* held,
                  QStringList* taken, std::vector<SendLogRow>* rows, UnreachedRows* unreached) {
    for (LeftJournal& journal : *journals) {
        auto lock = std::make_unique<HeldJournal>(journal.path);
        if (!lock->held())
            continue;
        // Read before it was held: another program may have taken it, or anything written it, since.
        if (journalFiles(journal.path) != journal.files)
            journal = DesktopJournal::readLeftBehind(journal.path);
        if (!journal.refusal.isEmpty() || !journal.takeable)
            continue;
        // Moved part by part, each let go at once: a long run's rows are never held twice.
        for (std::vector<SendLogRow>* part : {&journal.rows, &journal.unreachedRows, &journal.own}) {
            rows->insert(rows->end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
            std::vector<SendLogRow>().swap(*part);
        }
        AddUnreachedRows(unreached, journal.unreached);
        held->push_back(std::move(lock));
        taken->append(journal.path);
    }
}

} // namespace

DesktopJournal::DesktopJournal(const QString& folder) : m_folder(folder) {}

// A program that ends leaves its journal as it is: rows not settled stay for the next start.
DesktopJournal::~DesktopJournal() = default;

bool DesktopJournal::open(QString* error) {
    if (m_stream.isOpen())
        return true;
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString base = QDir(m_folder).filePath(kPrefix + stamp + QLatin1Char('-') +
                                                 QString::number(QCoreApplication::applicationPid()));
    for (int n = 1; n < 100; ++n) {
        const QString path = base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".log");
        if (m_stream.create(path))
            return true;
        if (!QFile::exists(path))
            break;
    }
    if (error)
        *error = QStringLiteral("無法建立未儲存發訊紀錄的暫存檔（%1），為免傳送結果沒有紀錄，沒有傳送任何簡訊。")
                     .arg(m_stream.errorString());
    return false;
}

LogStream* DesktopJournal::beginRun(QString* error) {
    if (!open(error))
        return nullptr;
    if (m_stream.failed() || !m_stream.sync()) {
        if (error)
            *error = QStringLiteral("未儲存的發訊紀錄無法寫入（%1），沒有傳送任何簡訊。").arg(m_stream.errorString());
        // A journal that failed is kept as it is; the next run starts a new one.
        m_stream.close();
        return nullptr;
    }
    return &m_stream;
}

void DesktopJournal::rowsSettled() {
    if (m_answers.isOpen())
        m_answers.discard();
    m_answerAt.clear();
    m_answersFailSaid = false;
    if (m_stream.isOpen())
        m_stream.discard();
}

QString DesktopJournal::answersPath(const QString& journal) {
    return journal + QStringLiteral(".answers");
}

void DesktopJournal::removeLeftBehind(const QString& journal) {
    QFile::remove(answersPath(journal));
    QFile::remove(journal);
    RemoveRunPlan(journal);
}

void DesktopJournal::placeAnswers(std::vector<SendLogRow>* rows, const std::vector<SendLogRow>& answers,
                                  std::vector<SendLogRow>* own) {
    QHash<QByteArray, std::size_t> latest;
    std::vector<QByteArray> order;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const QByteArray key = messageKey(answers[i]);
        if (!latest.contains(key))
            order.push_back(key);
        latest[key] = i;
    }
    if (latest.isEmpty())
        return;
    QSet<QByteArray> placed;
    for (SendLogRow& row : *rows) {
        const QByteArray key = messageKey(row);
        const auto found = latest.constFind(key);
        if (found == latest.constEnd())
            continue;
        row = answers[*found];
        placed.insert(key);
    }
    for (const QByteArray& key : order)
        if (!placed.contains(key))
            own->push_back(answers[latest.value(key)]);
}

// The answers' file belongs to the journal now open: one left beside a journal that failed stays with it.
bool DesktopJournal::openAnswers(QString* error) {
    if (!open(nullptr)) {
        *error = m_stream.errorString();
        return false;
    }
    const QString path = answersPath(m_stream.path());
    if (m_answers.isOpen() && m_answers.path() == path)
        return true;
    if (m_answers.isOpen())
        m_answers.close();
    m_answerAt.clear();
    // The journal is on the disk first: an answers' file is only ever found beside one.
    if (!m_stream.sync()) {
        *error = m_stream.errorString();
        return false;
    }
    if (!m_answers.create(path) || !m_answers.sync()) {
        *error = m_answers.errorString();
        if (m_answers.isOpen())
            m_answers.discard();
        return false;
    }
    m_answersFailSaid = false;
    return true;
}

void DesktopJournal::answered(const SendLogRow& row) {
    QString error;
    if (!openAnswers(&error)) {
        answersFailed(error);
        return;
    }
    const QByteArray key = messageKey(row);
    const auto at = m_answerAt.constFind(key);
    qint64 index = -1;
    if (at != m_answerAt.constEnd() ? m_answers.rewrite(*at, row) : m_answers.append(row, &index)) {
        if (index >= 0)
            m_answerAt.insert(key, index);
        return;
    }
    answersFailed(m_answers.errorString());
}

void DesktopJournal::answersDone() {
    if (m_answers.isOpen() && !m_answers.failed() && !m_answers.sync())
        answersFailed(m_answers.errorString());
}

// Said once for the answers' file: the list still shows every answer, and saving it keeps them.
void DesktopJournal::answersFailed(const QString& error) {
    if (m_answersFailSaid)
        return;
    m_answersFailSaid = true;
    const QByteArray line = big5(
        QStringLiteral("查詢結果無法寫入未儲存發訊紀錄的暫存檔（%1）：清單上的結果仍在，請儲存發訊紀錄。").arg(error));
    ShowMsgLine(line);
    WriteOpLog(line);
}

QStringList DesktopJournal::leftBehind(const QString& folder) {
    QStringList left;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({kPrefix + QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (HeldJournal(path).held())
            left.append(path);
    }
    return left;
}

LeftJournal DesktopJournal::readLeftBehind(const QString& journal) {
    LeftJournal left;
    left.path = journal;
    // Taken before the reading, so that anything written meanwhile makes the files differ when they are taken.
    left.files = journalFiles(journal);
    std::vector<std::size_t> damaged;
    qint64 damagedTail = 0;
    const bool rows = readRecords(journal, &left.rows, &damaged, &damagedTail, &left.refusal);
    const QString answersFile = answersPath(journal);
    std::vector<SendLogRow> answers;
    std::vector<std::size_t> damagedAnswers;
    qint64 answersTail = 0;
    const bool answered =
        left.refusal.isEmpty() && readRecords(answersFile, &answers, &damagedAnswers, &answersTail, &left.refusal);
    if (!left.refusal.isEmpty()) {
        left.rows = {};
        return left;
    }
    left.answersBeside = QFileInfo::exists(answersFile);
    left.takeable = rows || answered;
    // The rows the plan adds are the run's, with its time: taken over later, they are not counted as sent then.
    left.unreached = FindUnreachedRows(journal, left.rows, damaged, damagedTail);
    left.unreachedRows.swap(left.unreached.rows);
    // A record damaged amid sound ones keeps its place: as the plan's message, which may have gone out, or as a row
    // that says only that.
    for (const std::size_t place : damaged) {
        const auto named = left.unreached.inPlace.find(qint64(place));
        if (named != left.unreached.inPlace.end()) {
            left.rows[place] = named->second;
            continue;
        }
        left.rows[place] = DamagedRecordRow();
        ++left.unreached.unnamed;
    }
    left.unreached.inPlace.clear();
    // A damaged answer is left out: its row keeps the answer it had before.
    for (auto place = damagedAnswers.rbegin(); place != damagedAnswers.rend(); ++place)
        answers.erase(answers.begin() + std::ptrdiff_t(*place));
    left.unreached.answersDamaged = int(damagedAnswers.size());
    placeAnswers(&left.rows, answers, &left.own);
    return left;
}

std::vector<LeftJournal> DesktopJournal::readLeftBehind(const QStringList& journals) {
    std::vector<LeftJournal> left;
    for (const QString& path : journals)
        left.push_back(readLeftBehind(path));
    return left;
}

int DesktopJournal::rowsLeft(const std::vector<LeftJournal>& journals, UnreachedRows* unreached) {
    int rows = 0;
    for (const LeftJournal& journal : journals) {
        // With answers beside it, a journal counts only when its files can be taken (one of them holds a count).
        if (!journal.refusal.isEmpty() || (journal.answersBeside && !journal.takeable))
            continue;
        rows += int(journal.rows.size() + journal.own.size());
        if (unreached)
            AddUnreachedRows(unreached, journal.unreached);
    }
    return rows;
}

bool DesktopJournal::adopt(std::vector<LeftJournal> journals, std::vector<SendLogRow>* rows, UnreachedRows* unreached,
                           QString* error) {
    std::vector<std::unique_ptr<HeldJournal>> held;
    QStringList taken;
    std::vector<SendLogRow> takenRows;
    UnreachedRows added;
    takeJournals(&journals, &held, &taken, &takenRows, &added);
    // The rows are in this program's journal, on disk, before the old files go.
    if (!open(error))
        return false;
    if (!m_stream.appendRows(takenRows) || !m_stream.sync()) {
        if (error)
            *error = m_stream.errorString();
        m_stream.discard();
        return false;
    }
    for (const QString& path : taken)
        removeLeftBehind(path);
    if (rows->empty())
        rows->swap(takenRows);
    else
        rows->insert(rows->end(), std::make_move_iterator(takenRows.begin()), std::make_move_iterator(takenRows.end()));
    if (unreached)
        *unreached = added;
    return true;
}

bool DesktopJournal::keepAsLog(std::vector<LeftJournal> journals, const QString& target, int* rows,
                               UnreachedRows* unreached, QString* error) {
    std::vector<std::unique_ptr<HeldJournal>> held;
    QStringList taken;
    std::vector<SendLogRow> takenRows;
    UnreachedRows added;
    takeJournals(&journals, &held, &taken, &takenRows, &added);
    LogStream log;
    const QString partial = target + QStringLiteral(".partial");
    if (!log.create(partial) || !log.appendRows(takenRows) || !log.finish(target)) {
        if (error)
            *error = log.errorString();
        log.discard();
        return false;
    }
    for (const QString& path : taken)
        removeLeftBehind(path);
    if (rows)
        *rows = int(takenRows.size());
    if (unreached)
        *unreached = added;
    return true;
}

} // namespace norvi
