#pragma once

#include "core/shared/FileIdentity.h"
#include "core/shared/FileLock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLabel;
class QWidget;

namespace norvi {

class Config;
class JobSupervisor;
class SendLogKeeper;
class SendLogModel;

// The send log as a file: 儲存紀錄 and 載入紀錄 of ".log" files, the unfinished copy a killed command-line run
// left beside a log, the question before the rows are emptied, and whether the rows changed since they were
// last saved or loaded. Part of the main window (`window`), found in it by its objectName, SendLogFiles.
class SendLogFiles : public QObject {
    Q_OBJECT
public:
    enum class SaveOutcome { Saved, Cancelled, Failed };

    // `keeper` (the main window) asks before a load whether to empty the list; `status` is its count of rows,
    // which an emptied list sets.
    SendLogFiles(SendLogModel& model, SendLogKeeper& keeper, JobSupervisor& jobs, Config& config, QLabel& status,
                 QWidget* window);

    // Nothing changed since the last save or load.
    bool logSaved() const { return m_logSaved; }
    void setLogSaved(bool saved) { m_logSaved = saved; }
    // The last question before rows came in emptied the list rather than keeping its rows: a load then
    // leaves nothing unsaved.
    bool loadReplaces() const { return m_loadReplaces; }
    void setLoadReplaces(bool replaces) { m_loadReplaces = replaces; }

    // The logs the list's rows were loaded from or last saved to since it was last emptied: a table of those rows
    // written over one would take the only saved copy of them.
    const QStringList& listLogs() const { return m_listLogs; }

    // Saves every row; a cancelled file dialog or a failed write leaves logSaved() as it was.
    SaveOutcome SaveLog();
    // 載入紀錄: a file chosen and checked, then its rows added after the question about the rows there.
    void LoadLog();
    // The question of ConfirmClearLog once the list is sorted by name: offers to empty the list, saving it
    // first when it changed. False means the command is abandoned.
    bool confirmClear();
    // The exit's question about unsaved rows; false keeps the program open (取消, a save cancelled or failed).
    bool offerSaveBeforeLeaving();

    // Before 失敗重發: the logs the listed rows were loaded from (or saved to) must be as this program last read
    // or wrote them, and nobody else's to rewrite: a norvi-cli resend of one of them now or since would send
    // the same messages. Their locks are taken; empty when the resend may go on, else why not.
    QString claimSources();
    // The resend started: the logs it claimed stay this program's until its rows are saved to them or the list
    // is emptied, so no norvi-cli resend takes their failed rows meanwhile. Else (dropClaim) they are let go.
    void keepClaim();
    void dropClaim();

private:
    // A log the listed rows came from: loaded, or saved to, as it was then.
    struct LogSource {
        QString path; // links followed
        FileIdentity identity;
    };
    void rememberSource(const QString& target);
    void forgetSources();
    // Why `target` is no longer the file this program last read or wrote; empty when it still is.
    QString changedSince(const QString& target) const;
    FileLock* heldLockOf(const QString& target) const;
    struct HeldLog {
        QString path; // links followed
        std::unique_ptr<FileLock> lock;
    };

    // Before a load of `path`: a norvi-cli run killed while it rewrote that log left a newer copy beside it,
    // which the user may finish first. False abandons the load.
    bool settleUnfinishedLog(const QString& path);
    void prepareProgress(int maximum);
    QString boxTitle() const;

    SendLogModel& m_model;
    SendLogKeeper& m_keeper;
    JobSupervisor& m_jobs;
    Config& m_config;
    QLabel& m_status;
    QWidget* m_window;
    bool m_logSaved = true;     // nothing changed since the last save or load
    bool m_loadReplaces = true; // the last load replaced the list rather than appending to it
    QStringList m_listLogs;
    std::vector<LogSource> m_sources;
    std::vector<HeldLog> m_held;    // logs resent from, until saved to or emptied
    std::vector<HeldLog> m_claimed; // logs of a resend not yet started
};

} // namespace norvi
