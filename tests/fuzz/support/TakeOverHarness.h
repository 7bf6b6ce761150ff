#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// The folders and the sound database that the take-over target damages: a small database of the store
// (its five tables with a few rows each, 512-byte pages, so that an input's few bytes reach every
// kind of page), made once per process in a folder of its own (in memory-backed /dev/shm when there
// is one) that goes when the process exits.
namespace quillmere::fuzz {

class TakeOverHarness {
  public:
    static TakeOverHarness& Instance();

    // The sound database's bytes, and the size of its pages.
    const std::string& SoundBytes() const { return sound_; }
    static constexpr std::size_t PageSize = 512;

    // An empty documents folder for one run, which XDG_DATA_HOME points to until the run ends; the
    // store is closed. The store and XDG_DATA_HOME of the process come back when the run ends.
    class Run {
      public:
        Run();
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        // The store's database folder and a scratch folder of the run's own beside it.
        std::filesystem::path DatabaseFolder() const;
        std::filesystem::path Scratch() const;

      private:
        std::string savedData_;
        bool hadData_ = false;
        bool storeWasOpen_ = false;
    };

  private:
    TakeOverHarness();
    std::string sound_;
};

}  // namespace quillmere::fuzz
