#include "toolkit/ListView.h"

#include "toolkit/ImageList.h"

#include <QAbstractListModel>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <vector>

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

// The captions and picture indexes of the items, one row each; the pictures themselves come
// from the list's image list when they are drawn.
class ListView::Items : public QAbstractListModel {
public:
    explicit Items(ListView* list) : QAbstractListModel(list), list_(list) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(captions_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= captions_.size()) {
            return {};
        }
        switch (role) {
            case Qt::DisplayRole:
                return captions_[index.row()];
            case Qt::DecorationRole:
                return list_->picture(index.row());
            case kImageIndexRole:
                return pictures_[std::size_t(index.row())];
            case Qt::ToolTipRole:
                return list_->hints_ ? QVariant(list_->hints_(index.row())) : QVariant();
            default:
                return {};
        }
    }

    void append(const QStringList& captions, int imageIndex) {
        if (captions.isEmpty()) {
            return;
        }
        const int first = int(captions_.size());
        beginInsertRows({}, first, first + int(captions.size()) - 1);
        // Into an empty list the captions come in shared, not copied.
        if (captions_.isEmpty()) {
            captions_ = captions;
        } else {
            captions_ += captions;
        }
        pictures_.insert(pictures_.end(), std::size_t(captions.size()), imageIndex);
        endInsertRows();
    }

    void changed(int row, int role) {
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {role});
    }

    void clear() {
        beginResetModel();
        captions_.clear();
        pictures_.clear();
        endResetModel();
    }

    const QStringList& captions() const { return captions_; }
    int pictureAt(int row) const { return pictures_[std::size_t(row)]; }

private:
    ListView* list_;
    QStringList captions_;
    std::vector<int> pictures_;
};

ListView::ListView(QWidget* parent) : QListView(parent), items_(new Items(this)) {
    setModel(items_);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListView::itemSelectionChanged);
    // A list emptied has nothing selected, without a selection change being told.
    connect(items_, &QAbstractItemModel::modelReset, this, &ListView::itemSelectionChanged);
    setItemDelegate(new CellSizedItems(this));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setWordWrap(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(32, 32));
    // Room for a card name on two lines below its picture.
    setGridSize(QSize(110, 76));
    // Thousands of cards are laid out a batch at a time between paints: the window shows at
    // once, the rest of the list's places follow within the next turns of the event loop.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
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

void ListView::setHintSource(HintSource source) {
    hints_ = std::move(source);
}

void ListView::hintChanged(int row) {
    if (row < 0 || row >= count()) {
        return;
    }
    items_->changed(row, Qt::ToolTipRole);
    if (row == hintRow_ && QToolTip::isVisible()) {
        // Shown as the item view shows an item's hint, so that the new text takes the old one's
        // place.
        QToolTip::showText(hintAt_, hints_ ? hints_(row) : QString(), this);
    }
}

void ListView::showLastItem() {
    lastItemWanted_ = true;
    updateGeometries();
}

void ListView::appendItem(const QString& caption, int imageIndex) {
    items_->append(QStringList{caption}, imageIndex);
}

void ListView::appendItems(const QStringList& captions, int imageIndex) {
    items_->append(captions, imageIndex);
}

void ListView::clear() {
    items_->clear();
    hintRow_ = -1;
}

int ListView::count() const {
    return items_->rowCount();
}

QString ListView::caption(int row) const {
    return row >= 0 && row < count() ? items_->captions()[row] : QString();
}

int ListView::imageIndex(int row) const {
    return row >= 0 && row < count() ? items_->pictureAt(row) : -1;
}

QIcon ListView::picture(int row) const {
    return images_ != nullptr ? images_->icon(imageIndex(row)) : QIcon();
}

QRect ListView::itemRect(int row) const {
    return visualRect(items_->index(row));
}

int ListView::selectedRow() const {
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    return chosen.isEmpty() ? -1 : chosen.first().row();
}

void ListView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
    }
    QListView::mousePressEvent(event);
}

bool ListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        hintRow_ = indexAt(help->pos()).row();
        hintAt_ = help->globalPos();
    }
    return QListView::viewportEvent(event);
}

// Called as each batch of the layout is done, and after the last one: the last item has its
// place only then.
void ListView::updateGeometries() {
    QListView::updateGeometries();
    if (!lastItemWanted_ || !isVisible()) {
        return;
    }
    if (count() == 0) {
        lastItemWanted_ = false;
        return;
    }
    const QModelIndex last = items_->index(count() - 1);
    if (visualRect(last).isValid()) {
        lastItemWanted_ = false;
        scrollTo(last, QAbstractItemView::EnsureVisible);
    }
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (pressed_ && event->button() == Qt::LeftButton) {
        pressed_ = false;
        emit mouseClicked();
    }
}

}  // namespace toolkit
