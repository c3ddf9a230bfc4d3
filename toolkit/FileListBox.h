#pragma once

#include <QListWidget>
#include <QStringList>
#include <optional>
#include <vector>

namespace toolkit {

// The names of the regular files of one directory that match a mask, hidden files and
// sub-directories left out, sorted ascending without regard to letter case. The directory is
// read only when the directory or the mask changes, and once at first: when its names are first
// needed, so that a window that sets its real mask and directory before it looks at the names
// reads its directory once, not once for each setting.
class FileListBox : public QListWidget {
    Q_OBJECT

public:
    // Starts at the process's working directory, with the given mask. When it is read for the
    // first time, a directory that cannot be read leaves the list empty.
    FileListBox(const QString& mask, QWidget* parent);

    const QString& mask() const { return mask_; }
    // Reads the directory again when the mask differs, or for the first time; throws Failure when
    // it cannot be read.
    void setMask(const QString& mask);

    const QString& directory() const { return directory_; }
    // Reads the new directory when it differs and the list has been read; throws Failure when it
    // cannot be read (before the first reading: when it cannot be opened).
    void setDirectory(const QString& directory);

    // Reads the directory first if it has not been read yet.
    const QStringList& names();

    // While one is held, the list reads each directory from the system once and takes the names
    // for a later mask, or a later reading of the same directory, from that one reading: for a
    // sequence of settings made at one moment (the window's show), not for a list that lives on.
    class OneReading {
    public:
        explicit OneReading(FileListBox* list);
        ~OneReading();
        OneReading(const OneReading&) = delete;
        OneReading& operator=(const OneReading&) = delete;

    private:
        FileListBox* list_;
    };

private:
    struct Entry {
        QByteArray name;
        unsigned char type;  // as the directory gives it; DT_UNKNOWN when it does not
    };
    struct Listing {
        QString directory;
        QByteArray encoded;
        std::vector<Entry> entries;  // hidden ones left out
    };
    static Listing list(const QString& directory);
    static QStringList matching(const Listing& listing, const QString& mask);
    void read(const QString& directory, const QString& mask);

    QString mask_;
    QString directory_;
    QStringList names_;
    bool read_ = false;
    bool holding_ = false;
    std::optional<Listing> held_;
};

}  // namespace toolkit
