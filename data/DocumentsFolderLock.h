#pragma once

#include <string>

#include "data/FileDescriptor.h"

namespace quillmere::data {

// One program per documents folder (DocumentFiles::DocumentsFolder): the program that holds the
// exclusive lock (flock) on the lock file in that folder is the one that uses the folder. The system
// releases the lock with the holder's last descriptor, however the holder ends, so a program that was
// killed or crashed never keeps the next one out; the file itself stays and means nothing.
//
// Taking the lock is the only thing a refused start does to the folder: a lock file that is there is
// only opened, for reading. The folder and the file are created only when one is missing, and then no
// program can be holding the lock, since a running holder keeps its file open in its folder. When the
// name is taken by something that cannot serve as the lock file (a symbolic link, which is never
// followed, a named pipe, a folder, a file this user may not read), the lock is taken on the documents
// folder itself: every start finds the same there, so one still keeps the next out.
class DocumentsFolderLock {
  public:
    static constexpr const char* LockFileName = "quillmere.lock";

    enum class Outcome {
        Held,           // this process holds the lock until the object goes
        HeldByAnother,  // another program holds it: this one must not use the folder
        CannotBeTaken,  // no folder, or the system refused the lock (see Failure)
    };

    // Tries once, without waiting.
    static DocumentsFolderLock Take();

    Outcome Result() const { return outcome_; }
    // The documents folder (possibly empty when there is none).
    const std::string& Folder() const { return folder_; }
    // Why the lock cannot be taken, in the user's words; empty otherwise.
    const std::string& Failure() const { return failure_; }

  private:
    DocumentsFolderLock(Outcome outcome, std::string folder, std::string failure, FileDescriptor file);

    Outcome outcome_;
    std::string folder_;
    std::string failure_;
    FileDescriptor file_;
};

}  // namespace quillmere::data
