#pragma once

#include <QListWidget>
#include <QPointer>

namespace toolkit {

class ImageList;

// Items as large icons with captions, pictures from an image list. No columns, no sorting
// (items stay in the order they were added), captions not editable, at most one item selected.
// A click on empty space leaves no item selected.
class ListView : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kImageIndexRole = Qt::UserRole + 1;

    explicit ListView(QWidget* parent);

    void setLargeImages(ImageList* images);
    void setColor(const QColor& color);

    // Adds an item at the end.
    void appendItem(const QString& caption, int imageIndex);
    QString caption(int row) const;
    int imageIndex(int row) const;
    // The selected item, or nullptr when none is.
    QListWidgetItem* selectedItem() const;

signals:
    // Every mouse click on the list, on an item or on empty space.
    void mouseClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<ImageList> images_;
    bool pressed_ = false;
};

}  // namespace toolkit
