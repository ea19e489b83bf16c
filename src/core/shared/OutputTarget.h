#pragma once

#include <QString>
#include <QStringList>

// The files a user names for the program to write (a send log, a query's result, an exported address book,
// a table of results): never one of the program's own files, never anything but a regular file.
namespace norvi {

// The program's files that a user may reach by a name of their own (a hard link, a link to a link): these are
// refused as the files they are, whatever the name.
struct OwnFiles {
    QString startDir;     // its NorviSMSAp.cfg, NorviSMSAp.ini, AddressBook.bin and OptOut.txt; empty: none
    QStringList sendLogs; // the send logs the rows written out come from: a table over one would replace its rows
};

// Why `path` may not be written as such an output, or empty when it may. Refused are the program's own files
// (NorviSMSAp.cfg, NorviSMSAp.ini, AddressBook.bin, OptOut.txt, an operation log ".dbg", a lock file ".lock", a
// log still being written ".partial" and its plan ".partial.plan", the desktop program's journal of unsaved
// rows), whether named directly or through a symbolic link; by any name of the same file, the day's operation log
// and the files of `own`; and whatever already stands at the name that is not a regular file (a folder, a named
// pipe, a device, a socket). A name where nothing stands yet is fine. The file itself is never opened: a pipe nobody
// reads or a device cannot hold the caller.
QString OutputRefusal(const QString& path, const OwnFiles& own);
QString OutputRefusal(const QString& path, const QString& startDir = QString());

// Only the second part of that: why what stands at `path` is no regular file to write, or empty. For an output
// that may bear one of the program's names elsewhere (a copy of the stop list).
QString NotRegularFileRefusal(const QString& path);

} // namespace norvi
