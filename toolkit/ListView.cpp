#include "toolkit/ListView.h"

#include "toolkit/ImageList.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace toolkit {

namespace {

// Every item takes one cell of the grid, which holds its picture and two lines of its caption.
// Measuring each caption instead would lay out the text of every item, shown or not, each time
// the list is filled: most of the start-up time with thousands of cards.
class CellSizedItems : public QStyledItemDelegate {
public:
    explicit CellSizedItems(QListView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return view_->gridSize();
    }

private:
    QListView* view_;
};

}  // namespace

ListView::ListView(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new CellSizedItems(this));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setWordWrap(true);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(32, 32));
    // Room for a card name on two lines below its picture.
    setGridSize(QSize(110, 76));
}

void ListView::setLargeImages(ImageList* images) {
    images_ = images;
    if (images != nullptr) {
        setIconSize(images->pictureSize());
    }
}

void ListView::setColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, color);
    setPalette(colours);
}

void ListView::appendItem(const QString& caption, int imageIndex) {
    auto* item = new QListWidgetItem(caption);
    item->setData(kImageIndexRole, imageIndex);
    if (images_ != nullptr) {
        item->setIcon(images_->icon(imageIndex));
    }
    addItem(item);
}

QString ListView::caption(int row) const {
    const QListWidgetItem* entry = item(row);
    return entry != nullptr ? entry->text() : QString();
}

int ListView::imageIndex(int row) const {
    const QListWidgetItem* entry = item(row);
    return entry != nullptr ? entry->data(kImageIndexRole).toInt() : -1;
}

QListWidgetItem* ListView::selectedItem() const {
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? nullptr : chosen.first();
}

void ListView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
    }
    QListWidget::mousePressEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (pressed_ && event->button() == Qt::LeftButton) {
        pressed_ = false;
        emit mouseClicked();
    }
}

}  // namespace toolkit
