#pragma once

#include <optional>
#include <string>

#include "mapping/RecordDescription.h"

namespace quillmere::data {

// The single settings row (table "AppSettings"). A new record holds six empty texts.
struct AppSettings {
    // Sent with every form post to the service; edited on the settings page.
    std::optional<std::string> Setting1 = std::string();
    // Sent with every form post; edited on the settings page.
    std::optional<std::string> Setting2 = std::string();
    // Stored, never used.
    std::optional<std::string> Setting3 = std::string();
    std::optional<std::string> Setting4 = std::string();
    // The upload mark: heads the upload and forms its request tag; edited on the settings page.
    std::optional<std::string> Setting5 = std::string();
    // Stored, never used.
    std::optional<std::string> Setting6 = std::string();

    // Copies the six fields of the stored settings (LocalStore::LoadSettings) into this record.
    // With no database open this leaves six empty texts.
    void LoadFromStore();

    static const mapping::RecordDescription& Describe();
};

}  // namespace quillmere::data
