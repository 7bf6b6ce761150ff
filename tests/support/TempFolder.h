#pragma once

#include <filesystem>
#include <string>

namespace quillmere::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when the object goes.
// While it lives, XDG_DATA_HOME and XDG_CONFIG_HOME point into it, so the documents folder and the
// codes file of the code under test land here and never in the user's home.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The documents folder the application uses while this object lives.
    std::filesystem::path DocumentsFolder() const { return path_ / "data" / "quillmere"; }
    std::filesystem::path ConfigFolder() const { return path_ / "config" / "quillmere"; }

private:
    std::filesystem::path path_;
    std::string oldData_, oldConfig_;
    bool hadData_ = false, hadConfig_ = false;
};

}  // namespace quillmere::testing
