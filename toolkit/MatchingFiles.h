#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace toolkit {

// One reading of a directory: its entries as the system gave them, hidden ones left out.
struct DirectoryListing {
    struct Entry {
        QByteArray name;
        unsigned char type;  // as the directory gives it; DT_UNKNOWN when it does not
    };
    QString directory;
    QByteArray encoded;
    std::vector<Entry> entries;
};

// Throws Failure with the system's text when the directory cannot be opened.
void checkDirectoryOpens(const QString& directory);

// Reads the directory once; throws Failure with the system's text when it cannot be read.
DirectoryListing readDirectory(const QString& directory);

// The names of the regular files of a listing that match a wildcard mask (sub-directories left
// out), sorted ascending without regard to letter case (ties in exact order). Only the names
// that match are looked at further.
QStringList matchingFiles(const DirectoryListing& listing, const QString& mask);

// What the file list holds, usable without any widget: one reading, then the matching names.
QStringList matchingFiles(const QString& directory, const QString& mask);

}  // namespace toolkit
