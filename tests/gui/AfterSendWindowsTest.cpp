// The desktop's commands after a send: 匯出未送達名單 with the classes the user ticks, and 使用量統計 over the
// folder's logs and the unsaved list.
#include "support/SimulatorWindowTest.h"

#include "core/compose/OptOutList.h"
#include "core/sendlog/LogFile.h"
#include "core/sendlog/ModelJobRows.h"
#include "core/shared/OpLog.h"
#include "core/shared/Progress.h"
#include "core/shared/SaveFile.h"
#include "core/shared/XlsxReader.h"
#include "gui/sendlog/TFormUsage.h"
#include "support/CsvReader.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

using namespace norvi;
using namespace norvi::test;

namespace {

class AfterSendWindowsTest : public SimulatorWindowTest {
protected:
    // A row of the list: the texts given as UTF-8.
    void addRow(const QByteArray& mobile, const QByteArray& sendCode, const char* sendResult,
                const QByteArray& queryCode = {}, const char* queryResult = "") {
        ModelJobRows& rows = mainWindow().jobRows();
        const quint64 id = rows.addRow(big5("A"), ImageTyped, mobile, "20261205093000");
        rows.fillSendResult(id, sendCode, ImageNone, big5(sendResult), "hi");
        if (!queryCode.isEmpty())
            rows.answered(id, queryCode, big5(queryResult));
    }
};

} // namespace

// What the CSV holds follows the boxes ticked: 失敗 alone at first, 不確定 when ticked too.
namespace {

// The 行動電話 column of an exported list, CSV or workbook, below its header.
QList<QByteArray> listedNumbers(const QString& target) {
    QList<QByteArray> numbers;
    if (target.endsWith(QStringLiteral(".xlsx"))) {
        XlsxReader sheet;
        EXPECT_TRUE(sheet.open(target)) << sheet.error().toStdString();
        SheetRow row;
        for (bool header = true; sheet.nextRow(&row); header = false)
            if (!header)
                numbers << (row.cells.size() > 1 ? row.cells.at(1).text.toLatin1() : QByteArray());
        return numbers;
    }
    QFile file(target);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << target.toStdString();
    const CsvTable table = readCsv(file.readAll().mid(3));
    for (int r = 1; r < table.records.size(); ++r)
        numbers << table.records.at(r).value(1);
    return numbers;
}

} // namespace

TEST_F(AfterSendWindowsTest, UndeliveredExportListsTheTickedClasses) {
    addRow("0912000001", "0", "訊息已成功送出(MsgId:A1)", "0", "訊息已送達對方(d)");
    addRow("0912000002", "0", "訊息已成功送出(MsgId:A2)", "17", "訊息無法送達對方(u)");
    addRow("0912000003", "0", "訊息已成功送出(MsgId:A3)", "2", "系統無此messageID的資料(n)");
    addRow("0912000004", "0", "訊息已成功送出(MsgId:A4)");
    const struct {
        const char* tick; // a box to tick besides the default, or none
        QList<QByteArray> numbers;
        const char* extension; // .xlsx writes a workbook
        int filter = 0;        // the type chosen in the dialog: 0 CSV, 1 Excel 活頁簿
        bool typed = true;     // the extension typed; without it, the chosen type's is added
    } cases[] = {
        {nullptr, {"0912000002"}, ".csv"},
        {"CheckBoxUncertain", {"0912000002", "0912000003"}, ".csv"},
        {"CheckBoxNotAsked", {"0912000002", "0912000004"}, ".xlsx", 1},
        {nullptr, {"0912000002"}, ".xlsx", 1, false},
        {nullptr, {"0912000002"}, ".csv", 0, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString target = path("list") + QString::number(n++) + QString::fromLatin1(c.extension);
        m_prompts.fileNames.push_back(c.typed ? target : target.chopped(int(std::strlen(c.extension))));
        m_prompts.filterIndexes.push_back(c.filter);
        m_prompts.dialogHandlers.push_back([&](QDialog* d) {
            EXPECT_TRUE(findControl<QCheckBox>(d, "CheckBoxFailed")->isChecked());
            // On the box itself: a check box takes a click only on its box and caption.
            if (auto* box = c.tick ? findControl<QCheckBox>(d, c.tick) : nullptr) {
                EXPECT_TRUE(clickAt(box, QPoint(6, box->height() / 2)));
            }
            EXPECT_TRUE(click(d, "ButtonExport"));
        });
        ASSERT_TRUE(trigger(menuItem("MItemFUndelivered")));
        EXPECT_EQ(listedNumbers(target), c.numbers) << (c.tick ? c.tick : "default");
        EXPECT_EQ(m_prompts.messages().last(),
                  QStringLiteral("已匯出 %1 則訊息到 %2").arg(c.numbers.size()).arg(target));
    }
}

// 傳送結果統計's picture names each class with its share once, in the legend beside it, where the text has its
// room: a label at a slice's edge was cut by the picture's own edge ("已送…").
TEST_F(AfterSendWindowsTest, TheResultsPictureNamesEachClassWholeInItsLegend) {
    addRow("0912000001", "0", "訊息已成功送出(MsgId:A1)", "0", "訊息已送達對方(d)");
    addRow("0912000002", "0", "訊息已成功送出(MsgId:A2)");
    addRow("0912000003", "5", "失敗");
    bool shown = false;
    m_prompts.dialogHandlers.push_back([&](QDialog* d) {
        shown = true;
        auto* view = findControl<QChartView>(d, "ChartResults");
        QStringList legend;
        for (QLegendMarker* marker : view->chart()->legend()->markers())
            legend << marker->label();
        EXPECT_TRUE(view->chart()->legend()->isVisible());
        EXPECT_EQ(legend, (QStringList{QStringLiteral("已送達 33.3 %"), QStringLiteral("失敗 33.3 %"),
                                       QStringLiteral("未查詢 33.3 %")}));
        for (QAbstractSeries* series : view->chart()->series())
            for (QPieSlice* slice : static_cast<QPieSeries*>(series)->slices())
                EXPECT_FALSE(slice->isLabelVisible()) << slice->label().toStdString();
        EXPECT_TRUE(click(d, "ButtonClose"));
    });
    ASSERT_TRUE(trigger(menuItem("MItemVResults")));
    EXPECT_TRUE(shown);
}

// The unsaved rows count beside the folder's logs, and a log that is none is named, not skipped.
TEST_F(AfterSendWindowsTest, UsageCountsTheListAndNamesALogItCannotRead) {
    const QString folder = path("logs");
    QDir().mkpath(folder);
    {
        LogFileWriter writer(QDir(folder).filePath(QStringLiteral("a.log")));
        ASSERT_TRUE(writer.open(1));
        SendLogRow row;
        row.texts = {"", "0912000009", "20261201080000", "11", big5("系統暫時無法傳送訊息(x)"), {}, {}, "hi"};
        writer.write(row);
        ASSERT_TRUE(writer.commit());
        writeAll(QDir(folder).filePath(QStringLiteral("broken.log")), "no log");
    }
    SendLogRow listed;
    listed.texts = {"", "0912000001", "20261205093000", "0", big5("訊息已成功送出(MsgId:A1)"), {}, {}, "hi"};
    TFormUsage::Inputs inputs;
    inputs.logFiles = QStringList{QDir(folder).filePath(QStringLiteral("a.log")),
                                  QDir(folder).filePath(QStringLiteral("broken.log"))};
    inputs.listRows = {listed, listed};
    TFormUsage usage(inputs, QDate(2026, 12, 20), folder, OwnFiles{}, &mainWindow());
    usage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&usage));
    auto* table = findControl<QTableWidget>(&usage, "TableUsage");
    ASSERT_EQ(table->rowCount(), 32);
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("1")); // the 1st: one refused
    EXPECT_EQ(table->item(4, 2)->text(), QStringLiteral("2")); // the 5th: the list's two sent
    EXPECT_EQ(table->item(31, 1)->text(), QStringLiteral("3"));
    const QStringList unreadable = findControl<QPlainTextEdit>(&usage, "MemoUnreadable")->toPlainText().split(u'\n');
    ASSERT_EQ(unreadable.size(), 1);
    EXPECT_TRUE(unreadable.at(0).contains(QStringLiteral("broken.log"))) << unreadable.at(0).toStdString();

    m_prompts.fileNames.push_back(path("usage"));
    EXPECT_TRUE(click(&usage, "ButtonExport"));
    const CsvTable csv = readCsv(readAll(path("usage.csv")).mid(3));
    ASSERT_EQ(csv.records.size(), 33);
    EXPECT_EQ(csv.records.last().mid(0, 3), (QList<QByteArray>{"合計", "3", "2"}));
}

// The tables the desktop exports never replace one of the program's files, whatever name leads to it (a hard link
// of the settings, the stop list or the day's operation log), nor a log the list's rows came from or were saved
// to, by its name or another: the file is named, nothing is asked about overwriting it, and it stays as it was.
TEST_F(AfterSendWindowsTest, ExportsRefuseTheProgramsFilesAndTheListsLogsByAnyName) {
    {
        LogFileWriter writer(path("sent.log"));
        ASSERT_TRUE(writer.open(1));
        SendLogRow row;
        row.texts = {"", "0912000009", "20261201080000", "11", big5("系統暫時無法傳送訊息(x)"), {}, {}, "hi"};
        writer.write(row);
        ASSERT_TRUE(writer.commit());
    }
    const auto finishProgress = [this] {
        QCoreApplication::sendPostedEvents(&progress(), WM_SHOWPROCESS);
        if (progress().isVisible() && progress().tracker().done())
            click(&progress(), "ButtonOk");
    };
    m_prompts.fileNames.push_back(path("sent.log"));
    ASSERT_TRUE(trigger(menuItem("MItemFLoad")));
    finishProgress();
    m_prompts.fileNames.push_back(path("saved.log"));
    ASSERT_TRUE(trigger(menuItem("MItemFSave")));
    finishProgress();
    ASSERT_TRUE(QFileInfo::exists(path("saved.log")));
    addToStopList("0912000008");
    WriteOpLog("start");
    const QString dayLog = OpLogDayPath();
    ASSERT_TRUE(QFileInfo::exists(dayLog));
    const auto hardLink = [](const QString& to, const QString& name) {
        return ::link(QFile::encodeName(to).constData(), QFile::encodeName(name).constData()) == 0;
    };
    ASSERT_TRUE(hardLink(configPath(), path("settings-copy.csv")));
    ASSERT_TRUE(hardLink(OptOutPath(m_dir.path()), path("stops-copy.csv")));
    ASSERT_TRUE(hardLink(dayLog, path("today.csv")));
    ASSERT_TRUE(hardLink(path("sent.log"), path("sent-copy.csv")));
    ASSERT_TRUE(QFile::link(path("saved.log"), path("saved-link.csv")));
    const struct {
        QString target;
        QString kind;
    } targets[] = {
        {path("settings-copy.csv"), QStringLiteral("設定檔")},
        {path("stops-copy.csv"), QStringLiteral("拒收名單檔案")},
        {path("today.csv"), QStringLiteral("運作記錄檔")},
        {path("sent.log"), QStringLiteral("傳送紀錄檔")},
        {path("sent-copy.csv"), QStringLiteral("傳送紀錄檔")},
        {path("saved.log"), QStringLiteral("傳送紀錄檔")},
        {path("saved-link.csv"), QStringLiteral("傳送紀錄檔")},
    };
    const struct {
        const char* command;
        const char* title;
    } exports[] = {
        {"MItemVResults", "傳送結果統計"}, {"MItemVUsage", "使用量統計"}, {"MItemFUndelivered", "匯出未送達名單"}};
    for (const auto& e : exports) {
        for (const auto& t : targets) {
            SCOPED_TRACE(std::string(e.command) + " " + t.target.toStdString());
            const QByteArray before = readAll(t.target);
            m_prompts.asked.clear();
            m_prompts.fileNames.push_back(t.target);
            m_prompts.dialogHandlers.push_back([](QDialog* d) {
                EXPECT_TRUE(click(d, "ButtonExport"));
                d->reject();
            });
            ASSERT_TRUE(trigger(menuItem(e.command)));
            EXPECT_EQ(m_prompts.messages(),
                      QStringList{QStringLiteral("%1 是程式自己的%2，不能做為輸出檔。").arg(t.target, t.kind)});
            EXPECT_EQ(m_prompts.asked.last().title, QString::fromUtf8(e.title));
            EXPECT_EQ(readAll(t.target), before);
        }
    }
    EXPECT_TRUE(SameFile(path("sent-copy.csv"), path("sent.log"))) << "the link is left as it was";
}
