/*
 * Words what became of the local store and puts it before the user. TellStoreChanges takes a
 * pending damage recovery from the store, has DamageRecoveryNotice join the fragments below into
 * one line, and adds a standing line when nothing can be stored. Registering it as the after-event
 * hook makes this run repeatedly.
 */
#include "app/StoreNotices.h"

#include <fmt/format.h>

#include "toolkit/Notices.h"

namespace quillmere::app {
namespace {

// {0} is where the damaged file is kept.
constexpr std::string_view DamagedFileStartedFormat =
    "The database file was damaged. It is kept as {0} and a new database was started";
// {0} is the number of rows, two or more.
constexpr std::string_view RowsCarriedOverFormat = " with the {0} rows that could still be read.";
// Each ending brings its own leading space or semicolon and the full stop, because
// DamagedFileStartedFormat stops without either.
constexpr std::string_view OneRowCarriedOverText = " with the one row that could still be read.";
constexpr std::string_view NoRowCarriedOverText = "; none of its rows could be read.";
constexpr std::string_view SettingsLostText = " Its settings could not be read and are empty now.";
// Rows read, but refused by the new database. {0} is their number, two or more.
constexpr std::string_view NoRowStoredText = "; none of its rows could be stored in it.";
constexpr std::string_view RowsPassedOverFormat =
    " {0} rows that could be read could not be stored in the new database; they are only in the kept file.";
constexpr std::string_view OneRowPassedOverText =
    " One row that could be read could not be stored in the new database; it is only in the kept file.";
constexpr std::string_view DamagedFileNotReplacedFormat =
    "The database file was damaged. It is kept as {0}; no new database could be started.";
constexpr std::string_view CannotStoreNoticeFormat = "Entries and settings cannot be stored: {0}.";

}  // namespace

std::string CannotStoreNotice(std::string_view why) {
    // fmt::runtime puts off the placeholder check, so a format needing a second argument would
    // compile and throw fmt::format_error here.
    return fmt::format(fmt::runtime(CannotStoreNoticeFormat), why);
}

std::string DamageRecoveryNotice(const data::DamageRecovery& recovery, bool started) {
    // Without a new database the row counts and SettingsLost are left out of the line.
    if (!started) return fmt::format(fmt::runtime(DamagedFileNotReplacedFormat), recovery.KeptAs);
    std::string line = fmt::format(fmt::runtime(DamagedFileStartedFormat), recovery.KeptAs);
    if (recovery.RowsCarriedOver == 0 && recovery.RowsPassedOver == 0)
        return line + std::string(NoRowCarriedOverText);  // the settings too
    // Rows were read here, so all were refused: 0 carried over and 3 passed over gives
    // NoRowStoredText, then the sentence with "3 rows".
    if (recovery.RowsCarriedOver == 0) {
        line += NoRowStoredText;
    } else if (recovery.RowsCarriedOver == 1) {
        line += OneRowCarriedOverText;
    } else {
        line += fmt::format(fmt::runtime(RowsCarriedOverFormat), recovery.RowsCarriedOver);
    }
    if (recovery.RowsPassedOver == 1) {
        line += OneRowPassedOverText;
    } else if (recovery.RowsPassedOver > 1) {
        line += fmt::format(fmt::runtime(RowsPassedOverFormat), recovery.RowsPassedOver);
    }
    if (recovery.SettingsLost) line += SettingsLostText;
    return line;
}

void TellStoreChanges() {
    const data::StoreSetUp& store = data::LocalStore::LastSetUp();
    // An empty optional means no damage to tell; CanStore picks the wording.
    if (const std::optional<data::DamageRecovery> recovery = data::LocalStore::TakeDamageRecovery()) {
        toolkit::Notices::ShowForPage(DamageRecoveryNotice(*recovery, store.CanStore));
    }
    // An empty Failure shows nothing, as the line would lack its reason.
    if (!store.CanStore && !store.Failure.empty())
        toolkit::Notices::ShowStanding(CannotStoreNotice(store.Failure));
}

void TellStoreChangesAfterEachEvent() { toolkit::Notices::SetAfterEachEvent(&TellStoreChanges); }

}  // namespace quillmere::app
