#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace norvi {

// Who a file is, as far as telling a replaced or rewritten one goes: a program that read a file and means
// to write it back, or to act on what it read, compares this with the file as it is now. A save by
// replacing gives a new inode; a write in place, a new size or time. A missing file has size -1.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modified = 0;

    bool exists() const { return size >= 0; }
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified == o.modified;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }

    static FileIdentity of(const QString& path) {
        struct stat st {};
        FileIdentity id;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return id;
        id.device = quint64(st.st_dev);
        id.inode = quint64(st.st_ino);
        id.size = qint64(st.st_size);
        id.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return id;
    }
};

} // namespace norvi
