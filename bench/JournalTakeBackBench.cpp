// The desktop program's start over the journal a killed send run left: 200,000 rows, and the run's plan with
// 1,000 more messages it never reached. BM_TakeBackJournal times UnsavedRows::offerLeftBehind as the program
// calls it after the main window's first show, from the first look at the folder to the rows in the list:
// arg 0 answers 是 (the rows come back unsaved) or 否 (1: they are kept as a log in the log folder); arg 1 adds
// the answers of 1,000 rows kept beside the journal, as list jobs leave them. The files are made once; each
// round gets hard links to them, which the take-back removes.
//
// `peak_MB` is the process's maximum resident set when the case ends: run one case per process
// (--benchmark_filter) for the figure of that case alone.

#include "WidgetsBenchMain.h"
#include "core/sendlog/DesktopJournal.h"
#include "core/sendlog/LogStream.h"
#include "core/sendlog/RunPlan.h"
#include "core/shared/Big5.h"
#include "gui/WindowSet.h"
#include "gui/sendlog/UnsavedRows.h"
#include "gui/shared/Prompts.h"
#include "support/StartFolder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace {

using namespace norvi;

constexpr int kRows = 200000;
constexpr int kUnreached = 1000;
constexpr int kAnswers = 1000;
const QString kJournalName = QStringLiteral("norvi-journal-20261201000000-1.log");

QByteArray number(int i) {
    return "09" + QByteArray::number(10000000 + i);
}

SendLogRow sentRow(int i) {
    SendLogRow row;
    row.texts[ColName] = big5("陳小明") + QByteArray::number(i % 500);
    row.texts[ColMobile] = number(i);
    row.texts[ColSendTime] = "20261201093000";
    row.texts[ColSendCode] = "0";
    row.texts[ColSendResult] = big5("訊息已成功送出(MsgId:") + QByteArray::number(700000 + i) + ")";
    row.texts[ColContent] = big5("明天上午九點於三樓會議室開會，請準時出席。");
    row.image = ImageTyped;
    return row;
}

// Rows written in pieces, never all held at once, left unfinished as a killed program leaves them.
bool leaveRows(const QString& path, int count, const std::function<SendLogRow(int)>& row) {
    LogStream stream;
    if (!stream.create(path))
        return false;
    std::vector<SendLogRow> piece;
    for (int i = 0; i < count; ++i) {
        piece.push_back(row(i));
        if (piece.size() == 10000 || i + 1 == count) {
            if (!stream.appendRows(piece))
                return false;
            piece.clear();
        }
    }
    stream.close();
    return true;
}

// The journal, its plan (every row's message and the unreached ones after them) and the answers of every 200th row.
struct Files {
    QTemporaryDir dir;
    QString journal = QDir(dir.path()).filePath(kJournalName);

    bool make() {
        if (!dir.isValid() || !leaveRows(journal, kRows, sentRow))
            return false;
        RunPlanWriter plan(journal, 0);
        if (!plan.open())
            return false;
        const std::vector<QByteArray> text{sentRow(0).texts[ColContent]};
        for (int i = 0; i < kRows + kUnreached; ++i)
            plan.add(ImageTyped, sentRow(i).texts[ColName], number(i), text);
        if (!plan.commit())
            return false;
        return leaveRows(DesktopJournal::answersPath(journal), kAnswers, [](int i) {
            SendLogRow row = sentRow(i * (kRows / kAnswers));
            row.texts[ColQueryCode] = "0";
            row.texts[ColQueryResult] = big5("已送達手機");
            return row;
        });
    }
};

// 是 or 否 to the one question the start asks.
class Answering : public Prompts {
public:
    explicit Answering(Answer answer) : m_answer(answer) { setPrompts(this); }
    ~Answering() override { setPrompts(nullptr); }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;
    int questions = 0;

    using Prompts::message;
    Answer message(QWidget*, Icon, Buttons buttons, const QString&, const QString&, Answer) override {
        if (buttons != Buttons::YesNo)
            return Answer::Ok;
        ++questions;
        return m_answer;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    int execDialog(QDialog*) override { return 0; }

private:
    Answer m_answer;
};

bool link(const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void BM_TakeBackJournal(benchmark::State& state) {
    const bool keep = state.range(0) != 0;
    const bool answered = state.range(1) != 0;
    static Files files;
    static const bool made = files.make();
    if (!made) {
        state.SkipWithError("the journal was not made");
        return;
    }
    test::StartFolder start;
    const QString logs = start.filePath(QStringLiteral("logs"));
    test::StartConfig config;
    config.logFolder = QFile::encodeName(logs);
    if (!start.isValid() || !QDir().mkdir(logs) || !start.writeConfig(config)) {
        state.SkipWithError("no start folder");
        return;
    }
    const QString journal = start.filePath(kJournalName);
    Answering answering(keep ? Prompts::Answer::No : Prompts::Answer::Yes);
    const int expected = kRows + kUnreached;
    for (auto _ : state) {
        state.PauseTiming();
        if (!link(files.journal, journal) || !link(RunPlanPath(files.journal), RunPlanPath(journal)) ||
            (answered && !link(DesktopJournal::answersPath(files.journal), DesktopJournal::answersPath(journal)))) {
            state.SkipWithError("the journal was not linked");
            break;
        }
        {
            WindowSet windows;
            UnsavedRows unsaved(windows.main(), windows.config(), windows.jobs().registry());
            windows.show();
            QCoreApplication::processEvents();
            state.ResumeTiming();
            unsaved.offerLeftBehind();
            state.PauseTiming();
            const int listed = windows.main().logModel().rowCount();
            const bool taken = keep ? listed == 0 : listed == expected;
            // The taken rows leave this program's own journal behind; the next round must not find it.
            unsaved.journal().rowsSettled();
            windows.main().setLogSaved(true);
            if (!taken || QFile::exists(journal)) {
                state.SkipWithError("the rows were not taken back");
                break;
            }
        }
        for (const QString& name : QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files))
            QFile::remove(QDir(logs).filePath(name));
        state.ResumeTiming();
    }
    if (answering.questions != int(state.iterations()))
        state.SkipWithError("the question was not asked once a round");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["rows/s"] =
        benchmark::Counter(double(expected) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(keep ? "kept as a log" : "loaded") + (answered ? ", answers beside" : ""));
}
BENCHMARK(BM_TakeBackJournal)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetsBenchmarks(argc, argv);
}
