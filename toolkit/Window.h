#pragma once

#include <memory>
#include <string>

#include "toolkit/Page.h"

namespace quillmere::toolkit {

// A top-level window showing one page (usually a NavigationPage). Tests make one to show pages.
class Window {
public:
    explicit Window(std::shared_ptr<Page> page);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::shared_ptr<Page>& Content() const;

    // Shows the window; the first time, the visible page appears (its Appearing event runs).
    void Show();
    void Hide();
    bool IsVisible() const;
    void Resize(int width, int height);

    // Renders the window into a PNG file; false when the file cannot be written.
    bool SaveScreenshot(const std::string& pngPath) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::toolkit
