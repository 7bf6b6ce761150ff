#include "toolkit/Image.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <algorithm>

#include "toolkit/EmbeddedResources.h"
#include "toolkit/detail/QtText.h"
#include "toolkit/detail/ViewCore.h"

namespace quillmere::toolkit {
namespace {

// Keeps the picture and scales it to the label whenever the label's size changes.
class PictureScaler : public QObject {
public:
    PictureScaler(QLabel* label, QObject* parent) : QObject(parent), label_(label) { label->installEventFilter(this); }

    void SetPicture(QPixmap picture) {
        picture_ = std::move(picture);
        Scale();
    }
    void SetAspect(Aspect aspect) {
        aspect_ = aspect;
        Scale();
    }
    bool HasPicture() const { return !picture_.isNull(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Resize) Scale();
        return false;
    }

private:
    void Scale() {
        if (!label_) return;
        if (picture_.isNull()) {
            label_->clear();
            return;
        }
        // The room inside any frame: a picture as large as the whole label would make it ask for more.
        const QSize room = label_->contentsRect().size();
        const QSize size = room.isEmpty() ? picture_.size() : room;
        const Qt::AspectRatioMode mode = aspect_ == Aspect::Fill         ? Qt::IgnoreAspectRatio
                                         : aspect_ == Aspect::AspectFill ? Qt::KeepAspectRatioByExpanding
                                                                         : Qt::KeepAspectRatio;
        label_->setPixmap(picture_.scaled(size, mode, Qt::SmoothTransformation));
    }

    QPointer<QLabel> label_;
    QPixmap picture_;
    Aspect aspect_ = Aspect::AspectFit;
};

detail::ViewCorePtr MakeImageCore() {
    auto label = std::make_unique<QLabel>();
    label->setAlignment(Qt::AlignCenter);
    return detail::MakeCore(std::move(label));
}

PictureScaler* ScalerOf(const detail::ViewCore& core) {
    return core.Context()->findChild<PictureScaler*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

Image::Image() : Image(MakeImageCore()) {}

Image::Image(detail::ViewCorePtr core) : View(std::move(core)) {
    if (auto* label = Core().ControlAs<QLabel>()) {
        // The picture follows the view's size, not the other way round. A loaded description's size
        // policy and minimum size stay; only a minimum it left open is closed, because the picture
        // shown last would become the minimum and the view could only ever grow.
        if (Core().Owned()) {
            label->setMinimumSize(1, 1);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        } else {
            const QSize given = label->minimumSize();
            label->setMinimumSize(std::max(given.width(), 1), std::max(given.height(), 1));
        }
        new PictureScaler(label, Core().Context());  // a child of the view's context object
    }
}

void Image::SetSource(ImageSource source) {
    source_ = std::move(source);
    Refresh();
}

bool Image::HasPicture() const {
    const PictureScaler* const scaler = ScalerOf(Core());
    return scaler && scaler->HasPicture();
}

void Image::SetAspect(Aspect aspect) {
    aspect_ = aspect;
    if (PictureScaler* const scaler = ScalerOf(Core())) scaler->SetAspect(aspect);
}

void Image::Refresh() {
    PictureScaler* const scaler = ScalerOf(Core());
    if (!scaler) return;
    QPixmap picture;
    if (!source_.IsEmpty()) picture.load(detail::ToQString(EmbeddedResourcePath(source_.ResourceName())));
    scaler->SetPicture(std::move(picture));
}

}  // namespace quillmere::toolkit
