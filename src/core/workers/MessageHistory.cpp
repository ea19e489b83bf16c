#include "core/workers/MessageHistory.h"

#include "core/sendlog/LogRows.h"
#include "core/workers/RowCodes.h"
#include "core/workers/StopRows.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <utility>

namespace norvi {

Attempt AttemptOf(const QByteArray& sendCode, const QByteArray& sendResult, const QByteArray& queryCode) {
    if (StopRows::isUncertain(sendCode, sendResult))
        return Attempt::Uncertain;
    if (RowCodes::valueOr(sendCode) != 0)
        return Attempt::Failed;
    const int query = RowCodes::valueOr(queryCode);
    if (RowCodes::isNotFailed(query))
        return Attempt::Sent;
    return query == RowCodes::kNoSuchMessage ? Attempt::Unknown : Attempt::Failed;
}

MessageHistory::Digest MessageHistory::digestOf(const QByteArray& mobile, const QByteArray& content) {
    QCryptographicHash hash(QCryptographicHash::Blake2s_128);
    // The number's length first, so that no other split of the same bytes into the two cells is the same.
    const qint64 mobileSize = mobile.size();
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&mobileSize), sizeof mobileSize));
    hash.addData(mobile);
    hash.addData(content);
    const QByteArrayView bytes = hash.resultView();
    Q_ASSERT(bytes.size() == qsizetype(sizeof(Digest)));
    Digest digest;
    std::memcpy(&digest, bytes.data(), sizeof digest);
    return digest;
}

qint64 MessageHistory::add(const QByteArray& mobile, const QByteArray& content, Attempt attempt, quint32 run,
                           qint64* history) {
    const qint64 number = m_rows++;
    const Digest key = digestOf(mobile, content);
    const auto first = m_open.find(key);
    const auto later = first == m_open.end() ? m_laterOpen.end() : m_laterOpen.find(key);
    // The message's open histories in the order they began: the earliest, then the later ones.
    const std::size_t count = first == m_open.end() ? 0 : 1 + (later == m_laterOpen.end() ? 0 : later->size());
    const auto at = [&](std::size_t i) -> Open& { return i == 0 ? first.value() : (*later)[i - 1]; };
    const auto otherRun = [run](const Open& o) { return run == 0 || o.run != run; };
    // A surely failed message before one that may have gone: a resend that left the uncertain ones alone
    // resent the failed one.
    std::size_t chosen = count;
    for (std::size_t i = 0; i < count && chosen == count; ++i)
        if (otherRun(at(i)) && at(i).attempt == Attempt::Failed)
            chosen = i;
    for (std::size_t i = 0; i < count && chosen == count; ++i)
        if (otherRun(at(i)))
            chosen = i;
    if (chosen < count) {
        Open& open = at(chosen);
        const qint64 earlier = open.latest;
        if (history)
            *history = open.history;
        if (IsOpenAttempt(attempt)) {
            open = Open{quint32(number), open.history, run, attempt};
        } else if (chosen == 0 && later == m_laterOpen.end()) {
            m_open.erase(first);
        } else {
            // The next history of the message takes the closed one's place, the rest keeping their order.
            if (chosen == 0)
                first.value() = later->front();
            later->erase(later->begin() + qsizetype(chosen == 0 ? 0 : chosen - 1));
            if (later->empty())
                m_laterOpen.erase(later);
        }
        return earlier;
    }
    const Open begun{quint32(number), quint32(m_histories), run, attempt};
    if (history)
        *history = m_histories;
    ++m_histories;
    if (IsOpenAttempt(attempt)) {
        if (first == m_open.end())
            m_open.insert(key, begun);
        else
            m_laterOpen[key].push_back(begun);
    }
    return -1;
}

void MessageCounter::add(const SendLogRow& row) {
    const DeliveryCells cells = DeliveryCellsOf(row);
    const qint64 earlier = m_history.add(row.texts[ColMobile], row.texts[ColContent],
                                         AttemptOf(cells.sendCode, cells.sendResult, cells.queryCode));
    if (earlier >= 0)
        m_classes[std::size_t(earlier)] = kSuperseded;
    m_classes.push_back(quint8(ClassifyDelivery(cells)));
}

DeliveryCounts MessageCounter::counts() const {
    DeliveryCounts counts;
    for (const quint8 c : m_classes)
        if (c != kSuperseded)
            counts.add(Delivery(c));
    return counts;
}

LogHistories ReadHistories(const LogRows& log) {
    const int n = log.rowCount();
    std::vector<std::pair<quint64, int>> order;
    order.reserve(std::size_t(n));
    for (int position = 0; position < n; ++position)
        order.emplace_back(log.rowId(position), position);
    std::sort(order.begin(), order.end());
    LogHistories h;
    h.added.reserve(n);
    for (const auto& [added, position] : order)
        h.added.append(position);
    MessageHistory history;
    std::vector<int> answeredBy(std::size_t(n), -1); // by the row's number in added order
    for (int k = 0; k < n; ++k) {
        const int position = h.added[k];
        const SendLogRow& row = log.row(position);
        const qint64 earlier =
            history.add(row.texts[ColMobile], row.texts[ColContent],
                        AttemptOf(row.texts[ColSendCode], row.texts[ColSendResult], row.texts[ColQueryCode]),
                        log.addedRun(position));
        if (earlier >= 0)
            answeredBy[std::size_t(earlier)] = k;
    }
    // From the last row back, so each row finds the latest of its history in one step.
    std::vector<int> latest(static_cast<std::size_t>(n));
    for (int k = n; k-- > 0;)
        latest[std::size_t(k)] = answeredBy[std::size_t(k)] < 0 ? k : latest[std::size_t(answeredBy[std::size_t(k)])];
    h.latest.resize(n);
    for (int k = 0; k < n; ++k)
        h.latest[h.added[k]] = h.added[latest[std::size_t(k)]];
    return h;
}

DeliveryCounts CountMessages(const LogRows& log, const QVector<int>& rows) {
    const QVector<int> latest = ReadHistories(log).latest;
    std::vector<char> counted(std::size_t(latest.size()), 0);
    DeliveryCounts counts;
    const auto count = [&](int row) {
        if (row < 0 || row >= latest.size())
            return;
        const int last = latest[row];
        if (counted[std::size_t(last)])
            return;
        counted[std::size_t(last)] = 1;
        counts.add(ClassifyDelivery(DeliveryCellsOf(log.row(last))));
    };
    if (rows.isEmpty()) {
        for (int row = 0; row < latest.size(); ++row)
            count(row);
    } else {
        for (int row : rows)
            count(row);
    }
    return counts;
}

} // namespace norvi
