#pragma once

#include <string>

#include "toolkit/View.h"

namespace quillmere::toolkit {

// How a picture fills its view; the first value, 0, keeps the whole picture visible ("aspect fit").
enum class Aspect { AspectFit = 0, AspectFill = 1, Fill = 2 };

// Where a picture comes from: one of the application's embedded resources (see EmbeddedResources.h).
class ImageSource {
public:
    ImageSource() = default;
    static ImageSource FromResource(std::string resourceName) { return ImageSource(std::move(resourceName)); }
    const std::string& ResourceName() const { return resourceName_; }
    bool IsEmpty() const { return resourceName_.empty(); }

private:
    explicit ImageSource(std::string resourceName) : resourceName_(std::move(resourceName)) {}
    std::string resourceName_;
};

class Image : public View {
public:
    Image();
    // Over a loaded widget, which keeps the minimum size and size policy its description gave it.
    explicit Image(detail::ViewCorePtr core);

    const ImageSource& Source() const { return source_; }
    // Shows the picture; a resource that does not exist or is no picture shows nothing.
    void SetSource(ImageSource source);
    // Whether a picture is loaded.
    bool HasPicture() const;

    Aspect ImageAspect() const { return aspect_; }
    void SetAspect(Aspect aspect);

private:
    void Refresh();

    ImageSource source_;
    Aspect aspect_ = Aspect::AspectFit;
};

}  // namespace quillmere::toolkit
