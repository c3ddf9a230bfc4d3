#pragma once

#include <QIcon>
#include <QObject>
#include <QSize>
#include <vector>

namespace toolkit {

// Pictures of one size, addressed by their index, for the items of a list view.
class ImageList : public QObject {
    Q_OBJECT

public:
    ImageList(QSize pictureSize, QObject* parent);

    QSize pictureSize() const { return size_; }
    // Scales the picture to the list's size; returns its index.
    int add(const QPixmap& picture);
    int count() const { return static_cast<int>(pictures_.size()); }
    // A null icon for an index the list does not hold.
    QIcon icon(int index) const;

private:
    QSize size_;
    std::vector<QIcon> pictures_;
};

}  // namespace toolkit
