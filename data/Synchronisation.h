#pragma once

#include <functional>
#include <string>

#include "data/AppSettings.h"
#include "data/WebService.h"

namespace quillmere::data {

// How one step of a synchronisation ended.
struct SyncStepEnd {
    enum class Kind {
        Done,            // the upload was accepted, or a list went into its table and its file
        Emptied,         // a list came that holds no item (too short, say): its table is now empty
        FileNotSaved,    // a list went into its table, but its file could not take its place: the
                         // old file stays (and the next list that comes replaces both)
        Unchanged,       // the service sent no list: its file and table stay
        NotSaved,        // a list came but could not be kept on the device: file and table stay
        Refused,         // a list came but breaks its format: file and table stay
        NotStored,       // a list came but the database failed to take it: file and table stay; see Reason
        ExchangeFailed,  // see Outcome
        NotRun,          // a failure on the device kept the step from its exchange; see Reason
        OutOfTime,       // the run's time was spent before this step: nothing was asked
        GivenUp,         // the run was given up (Hooks::GivenUp) before this step: nothing was asked
    };
    Kind What = Kind::NotRun;
    PostOutcome Outcome;  // how the exchange ended, when it failed
    std::string Reason;   // why the step did not run or its list was not stored, in the user's words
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
// fails does not stop the next. The three exchanges together take at most WebLimits::RunTimeOut:
// each gets what the ones before it left, and a step that finds nothing left is not started. A list goes into a file of its own as it arrives, so that no more
// than a piece of a reply is held at a time; it is imported from there and takes the place of the
// old list file only once its table took it, so that a list the table refused never replaces the
// list the table was read from.
class Synchronisation {
  public:
    enum class Step { Upload, CatalogList, LookupList, Imports };

    struct Hooks {
        // Told as each step starts (Imports only when a list came).
        std::function<void(Step)> StepStarts;
        // Runs now and then while an exchange waits (ExchangeHooks::WhileWaiting) and while an import
        // stores its items (TextFormats::ImportProgress).
        std::function<void()> WhileWaiting;
        // Asked while an exchange waits and before each exchange: once it says yes, the exchange
        // going on ends (PostStatus::GivenUp) and no other is started. A list that came whole is
        // still stored.
        std::function<bool()> GivenUp;
    };

    // Sends Setting1, Setting2 and Setting5 of `settings`. Never throws for a failed step.
    static SyncOutcome Run(const AppSettings& settings, const Hooks& hooks);
};

}  // namespace quillmere::data
