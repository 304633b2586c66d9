#pragma once
// A list of small pictures that a grid column shows by number: a cell holding n shows picture n.
#include <QIcon>
#include <QList>
#include <QObject>

namespace mvx {

class ImageList : public QObject {
    Q_OBJECT
public:
    explicit ImageList(QList<QIcon> images = {}, QObject* parent = nullptr)
        : QObject(parent), images_(std::move(images)) {}

    int count() const { return int(images_.size()); }
    // The picture at that position counted from 0; a null icon outside the list.
    QIcon image(int index) const { return index >= 0 && index < images_.size() ? images_[index] : QIcon(); }
    void setImages(QList<QIcon> images) { images_ = std::move(images); }

private:
    QList<QIcon> images_;
};

} // namespace mvx
