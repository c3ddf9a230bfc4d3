#pragma once

#include <QIcon>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <functional>

namespace toolkit {

class ImageList;

// Items as large icons with captions, pictures from an image list. No columns, no sorting
// (items stay in the order they were added), captions not editable, at most one item selected.
// A click on empty space leaves no item selected. The items are rows of a model of the list's
// own, captions and picture indexes only: a directory of ten thousand cards fills it without
// an object per card. An item's hint is asked for only when it is to be shown.
class ListView : public QListView {
    Q_OBJECT

public:
    static constexpr int kImageIndexRole = Qt::UserRole + 1;

    explicit ListView(QWidget* parent);

    void setLargeImages(ImageList* images);
    void setColor(const QColor& color);

    // Where the items' hints come from: asked for an item's hint each time it is to be shown.
    // Without one, items have no hint and the list shows its parent's.
    using HintSource = std::function<QString(int row)>;
    void setHintSource(HintSource source);
    // The item's hint is not what it was: a hint showing for it shows the new one.
    void hintChanged(int row);

    // Brings the last item into view once the list has laid it out (a long list is laid out a
    // batch at a time); the selection stays as it is.
    void showLastItem();

    // Adds an item at the end.
    void appendItem(const QString& caption, int imageIndex);
    // Adds an item for each caption at the end, all with the same picture.
    void appendItems(const QStringList& captions, int imageIndex);
    void clear();

    int count() const;
    QString caption(int row) const;
    int imageIndex(int row) const;
    // The picture the item shows: its image of the image list.
    QIcon picture(int row) const;
    // Where the item stands in the viewport.
    QRect itemRect(int row) const;
    // The row of the selected item, or -1 when none is.
    int selectedRow() const;

signals:
    // Every mouse click on the list, on an item or on empty space.
    void mouseClicked();
    // The selection changed, however it did (mouse, keys, the list emptied).
    void itemSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

private:
    class Items;

    QPointer<ImageList> images_;
    Items* items_;
    bool pressed_ = false;
    HintSource hints_;
    // The item whose hint shows, and where the mouse asked for it.
    int hintRow_ = -1;
    QPoint hintAt_;
    bool lastItemWanted_ = false;
};

}  // namespace toolkit
