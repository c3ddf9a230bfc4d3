#pragma once

#include <QListWidget>
#include <QPointer>
#include <functional>

namespace toolkit {

class FileListBox;
class Label;

// The current directory, shown with its parents above it and its sub-directories (hidden ones
// left out) below it. A double-click on an entry, or Enter, makes that entry the current
// directory; the process's working directory follows. After every change the linked file list
// reads the new directory, the linked label gets a shortened caption of it, and the change
// handler runs.
class DirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kLevelRole = Qt::UserRole + 2;
    static constexpr int kRowHeight = 16;

    // Starts at the process's working directory.
    explicit DirectoryListBox(QWidget* parent);

    const QString& directory() const { return directory_; }
    // The directory change. Nothing happens for an empty path or the current directory. A
    // directory that cannot be entered, or entered but not read, throws Failure with the
    // system's text and changes nothing; a failure of the change handler leaves the change done.
    void setDirectory(const QString& path);

    // Links the file list, which takes the current directory at once.
    void setFileList(FileListBox* fileList);
    // Links the label that shows the directory, which gets its caption at once.
    void setDirLabel(Label* label);
    void setColor(const QColor& color);
    // The change event. A failure in it travels to whoever changed the directory.
    void setOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

    // The directory an entry stands for.
    QString entryPath(int row) const;

signals:
    // The working directory has just moved; the list does not show it yet.
    void directoryEntered(const QString& from, const QString& to);

private:
    void fill();
    void updateCaption();

    QString directory_;
    QPointer<FileListBox> fileList_;
    QPointer<Label> dirLabel_;
    std::function<void()> onChange_;
};

}  // namespace toolkit
