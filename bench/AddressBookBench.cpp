// The address book at 10,000 members and 100 groups: filling the list with the whole book or a group,
// sorting 10,000 rows by each column, and the window itself opening and following a click in its tree. And
// one name looked up among 1,000,000 members: the first lookup after a change (which builds the name index),
// every later one, and next to them the walk of every record that each lookup used to make. And a school's book
// of 100,000 members in 100 full groups: 刪除 of every member, and Ctrl+A with Shift+↑ in the whole list.
#include "WidgetsBenchMain.h"
#include "core/addressbook/BookFile.h"
#include "core/addressbook/BookRows.h"
#include "core/compose/EntryLookup.h"
#include "core/shared/Big5.h"
#include "core/shared/FixedField.h"
#include "gui/addressbook/BookListModel.h"
#include "gui/addressbook/TFormAdrBk.h"
#include "gui/shared/Prompts.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

using namespace norvi;

namespace {

// The book every case of this program fills and reads.
AddressBook g_book;

constexpr int kMembers = 10000;
constexpr int kGroups = 100;
constexpr int kPerGroup = 100;

// Names, numbers and descriptions as a real book has them: Chinese and Latin names, one to three numbers,
// descriptions often empty.
void makeBook() {
    g_book.clear();
    std::mt19937 rng(20240301);
    const QByteArray surnames[] = {big5("陳"), big5("林"), big5("黃"), big5("張"), big5("李"), "Wang ", "lee "};
    const QByteArray given[] = {big5("小明"), big5("美玲"), big5("志豪"), big5("淑芬"), big5("家豪"), "Amy", "bob"};
    const QByteArray descs[] = {"", "", big5("同事"), big5("客戶"), big5("大學同學"), "VIP"};
    for (int i = 0; i < kMembers; ++i) {
        sMember m;
        std::memset(&m, 0, sizeof m);
        m.id = 1700000000 + i;
        putField(m.name, surnames[rng() % 7] + given[rng() % 7] + QByteArray::number(rng() % 1000));
        QByteArray numbers = "09" + QByteArray::number(10000000 + rng() % 89999999);
        if (rng() % 4 == 0)
            numbers = "@" + numbers + ";+8869" + QByteArray::number(10000000 + rng() % 89999999);
        putField(m.msisdn, numbers);
        putField(m.desc, descs[rng() % 6]);
        g_book.putMember(m);
    }
    for (int g = 0; g < kGroups; ++g) {
        sGroup group;
        std::memset(&group, 0, sizeof group);
        group.id = -1700000000 - g;
        putField(group.name, big5("群組") + QByteArray::number(g));
        for (int k = 0; k < kPerGroup; ++k)
            group.members[k] = 1700000000 + int32_t(rng() % kMembers);
        g_book.putGroup(group);
    }
}

void BM_FillWholeBook(benchmark::State& state) {
    makeBook();
    BookListModel model(3);
    for (auto _ : state) {
        model.setRows(AllBookRows(g_book));
        model.sortRows(0, true);
    }
    state.SetItemsProcessed(state.iterations() * (kMembers + kGroups));
}
BENCHMARK(BM_FillWholeBook)->Unit(benchmark::kMillisecond);

void BM_SortColumn(benchmark::State& state) {
    makeBook();
    BookListModel model(3);
    model.setRows(AllBookRows(g_book));
    const int column = int(state.range(0));
    bool ascending = true;
    for (auto _ : state) {
        model.sortRows(column, ascending);
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * (kMembers + kGroups));
    state.SetLabel(column == 0 ? "名稱" : column == 1 ? "行動電話" : "說明");
}
BENCHMARK(BM_SortColumn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The window as the user meets it: shown (tree built, whole book listed and sorted, painted), then a
// click on a group node in the tree, then back to the root.
void BM_WindowOpen(benchmark::State& state) {
    QTemporaryDir dir;
    g_book.setFilePath(AddressBookPath(dir.path()));
    makeBook();
    TFormAdrBk window(g_book);
    for (auto _ : state) {
        window.show();
        QCoreApplication::processEvents();
        window.hide();
    }
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond);

void BM_WindowTreeClick(benchmark::State& state) {
    QTemporaryDir dir;
    g_book.setFilePath(AddressBookPath(dir.path()));
    makeBook();
    TFormAdrBk window(g_book);
    window.show();
    QCoreApplication::processEvents();
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeViewGroup"));
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (auto _ : state) {
        tree->setCurrentItem(root->child(0)); // a group of 100 entries
        QCoreApplication::processEvents();
        tree->setCurrentItem(root); // the whole book again
        QCoreApplication::processEvents();
    }
    window.hide();
    state.SetLabel("group, then the whole book");
}
BENCHMARK(BM_WindowTreeClick)->Unit(benchmark::kMillisecond);

// Answers Yes to every question, so a deletion runs without a person.
class YesPrompts : public Prompts {
public:
    using Prompts::message;
    Answer message(QWidget*, Icon, Buttons, const QString&, const QString&, Answer) override { return Answer::Yes; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    int execDialog(QDialog*) override { return 0; }
};

int filledSlots(const sGroup& group) {
    return int(std::count_if(std::begin(group.members), std::end(group.members), [](int32_t s) { return s != 0; }));
}

// A school's book: `members` members, and 100 groups (the classes) of 1,000 slots each, all filled.
void makeSchoolBook(AddressBook& book, int members) {
    std::map<int32_t, sMember> byId;
    for (int i = 0; i < members; ++i) {
        sMember m;
        std::memset(&m, 0, sizeof m);
        m.id = 1700000000 + i;
        putField(m.name, big5("學生") + QByteArray::number(i));
        putField(m.msisdn, "09" + QByteArray::number(10000000 + i));
        byId.emplace_hint(byId.end(), m.id, m);
    }
    std::map<int32_t, sGroup> groups;
    for (int g = 0; g < 100; ++g) {
        sGroup group;
        std::memset(&group, 0, sizeof group);
        group.id = -1700000000 - g;
        putField(group.name, big5("班級") + QByteArray::number(g));
        for (int k = 0; k < 1000; ++k)
            group.members[k] = 1700000000 + (g * 1000 + k) % members;
        groups.emplace(group.id, group);
    }
    book.replace(std::move(byId), std::move(groups));
}

// 刪除 in the window with every member of the whole book selected and the question answered Yes: each
// member leaves every group that holds it, then the book, which is saved.
void BM_WindowDeleteEveryRow(benchmark::State& state) {
    YesPrompts prompts;
    setPrompts(&prompts);
    QTemporaryDir dir;
    AddressBook book;
    book.setFilePath(AddressBookPath(dir.path()));
    for (auto _ : state) {
        state.PauseTiming();
        makeSchoolBook(book, int(state.range(0)));
        TFormAdrBk window(book);
        window.show();
        QCoreApplication::processEvents();
        auto* list = window.findChild<QTreeView*>(QStringLiteral("ListViewAll"));
        QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason); // the user tabs into the list
        QCoreApplication::sendEvent(list, &tabbedIn);
        list->selectAll();
        // The classes stay: only the members go, so each one is looked for in the 100 groups.
        QItemSelection groups;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 0).data(BookListModel::IdRole).toInt() < 0)
                groups.select(list->model()->index(r, 0), list->model()->index(r, 2));
        list->selectionModel()->select(groups, QItemSelectionModel::Deselect);
        state.ResumeTiming();
        window.findChild<QAction*>(QStringLiteral("MItemFDelete"))->trigger();
        QCoreApplication::processEvents();
        state.PauseTiming();
        state.counters["left"] = double(book.MemberMap().size());
        double filled = 0;
        for (const auto& entry : book.GroupMap())
            filled += double(filledSlots(entry.second));
        state.counters["groups"] = double(book.GroupMap().size());
        state.counters["slots"] = filled;
        window.hide();
        state.ResumeTiming();
    }
    setPrompts(nullptr);
}
BENCHMARK(BM_WindowDeleteEveryRow)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ctrl+A in the list of the whole book, then ten rows left out from the bottom one at a time, as Shift+↑ from
// the last row does: every change of the selection sets which commands the selection allows.
void BM_WindowSelectAllThenShrink(benchmark::State& state) {
    QTemporaryDir dir;
    AddressBook book;
    book.setFilePath(AddressBookPath(dir.path()));
    makeSchoolBook(book, int(state.range(0)));
    TFormAdrBk window(book);
    window.show();
    QCoreApplication::processEvents();
    auto* list = window.findChild<QTreeView*>(QStringLiteral("ListViewAll"));
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(list, &tabbedIn);
    QItemSelectionModel* selection = list->selectionModel();
    QAbstractItemModel* model = list->model();
    for (auto _ : state) {
        list->selectAll();
        for (int k = 1; k <= 10; ++k)
            selection->select(model->index(model->rowCount() - k, 0),
                              QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        state.PauseTiming();
        list->clearSelection();
        state.ResumeTiming();
    }
    window.hide();
}
BENCHMARK(BM_WindowSelectAllThenShrink)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int kBigBook = 1000000;

// A million members called "Member 1" to "Member 1000000", read once for every lookup case.
AddressBook& bigBook() {
    static AddressBook* book = [] {
        auto* made = new AddressBook;
        std::map<int32_t, sMember> members;
        for (int32_t id = 1; id <= kBigBook; ++id) {
            sMember m;
            std::memset(&m, 0, sizeof m);
            m.id = id;
            putField(m.name, "Member " + QByteArray::number(id));
            putField(m.msisdn, "09" + QByteArray::number(10000000 + id));
            members.emplace_hint(members.end(), id, m);
        }
        made->replace(std::move(members), {});
        return made;
    }();
    return *book;
}

void BM_NameLookup(benchmark::State& state) {
    const AddressBook& book = bigBook();
    const QByteArray name = "Member " + QByteArray::number(kBigBook - 7);
    FindEntriesByName(book, name); // the index, once
    for (auto _ : state)
        benchmark::DoNotOptimize(FindEntriesByName(book, name));
    state.counters["members"] = double(book.MemberMap().size());
}
BENCHMARK(BM_NameLookup)->Unit(benchmark::kMicrosecond);

// A rename leaves the index stale; the next lookup builds it again.
void BM_NameLookupAfterAChange(benchmark::State& state) {
    AddressBook& book = bigBook();
    const QByteArray name = "Member " + QByteArray::number(kBigBook - 7);
    sMember renamed = book.MemberMap().at(1);
    for (auto _ : state) {
        state.PauseTiming();
        putField(renamed.name, renamed.name[0] == 'M' ? QByteArray("Renamed") : QByteArray("Member 1"));
        book.putMember(renamed);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FindEntriesByName(book, name));
    }
}
BENCHMARK(BM_NameLookupAfterAChange)->Unit(benchmark::kMillisecond);

// The lookup as it was: every member's and group's name taken out of its record and trimmed.
void BM_NameLookupByWalkingTheBook(benchmark::State& state) {
    const AddressBook& book = bigBook();
    const QByteArray name = "Member " + QByteArray::number(kBigBook - 7);
    for (auto _ : state) {
        QList<int32_t> ids;
        for (const auto& [id, member] : book.MemberMap())
            if (getField(member.name).trimmed() == name)
                ids.append(id);
        for (const auto& [id, group] : book.GroupMap())
            if (getField(group.name).trimmed() == name)
                ids.prepend(id);
        benchmark::DoNotOptimize(ids);
    }
}
BENCHMARK(BM_NameLookupByWalkingTheBook)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetsBenchmarks(argc, argv);
}
