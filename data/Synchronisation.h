#pragma once

#include <functional>
#include <string>

#include "data/AppSettings.h"
#include "data/WebService.h"

namespace quillmere::data {

// How one step of a synchronisation ended.
struct SyncStepEnd {
    enum class Kind {
        Done,            // the upload was accepted, or a list was saved over its file (and read)
        Unchanged,       // the service sent no list: its file and table stay
        NotSaved,        // a list came but its file could not be written: file and table stay
        ExchangeFailed,  // see Outcome
        NotRun,          // a failure on the device kept the step from its exchange; see Reason
    };
    Kind What = Kind::NotRun;
    PostOutcome Outcome;  // how the exchange ended, when it failed
    std::string Reason;   // why the step did not run, in the user's words
};

// What became of the three exchanges of a synchronisation.
struct SyncOutcome {
    SyncStepEnd Upload;
    SyncStepEnd CatalogList;
    SyncStepEnd LookupList;
};

// One synchronisation with the web service, on the calling thread: the upload of the history of
// every stored entry (nothing is ever marked as sent), the request for the catalogue list, the
// request for the lookup list, then the imports of the lists that came, catalogue first. A step that
// fails does not stop the next. A list goes into its file as it arrives and replaces the old file
// only once its exchange succeeded, so that no more than a piece of a reply is held at a time.
class Synchronisation {
  public:
    enum class Step { Upload, CatalogList, LookupList, Imports };

    struct Hooks {
        // Told as each step starts (Imports only when a list came).
        std::function<void(Step)> StepStarts;
        // Runs while an exchange waits (ExchangeHooks::WhileWaiting).
        std::function<void()> WhileWaiting;
    };

    // Sends Setting1, Setting2 and Setting5 of `settings`. Never throws for a failed step.
    static SyncOutcome Run(const AppSettings& settings, const Hooks& hooks);
};

}  // namespace quillmere::data
