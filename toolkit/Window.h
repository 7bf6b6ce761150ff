#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/Page.h"

namespace quillmere::toolkit {

// A top-level window showing one page (usually a NavigationPage) above a strip of notices
// (Notices.h): the standing notice, the page notice, then the latest one, each shown while it is
// set. Tests make a window to show pages.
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

    // The notices the strip shows now, top to bottom, as shown (a notice kept to one line may be cut).
    std::vector<std::string> ShownNotices() const;

    // Renders the window, with the pop-up lists open over it (a picker's choices), into a PNG file;
    // false when the file cannot be written.
    bool SaveScreenshot(const std::string& pngPath) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillmere::toolkit
