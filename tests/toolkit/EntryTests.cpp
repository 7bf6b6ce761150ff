/*
 * Drives an entry from code and as a user would, and compares the old and new texts its change
 * event reports. The fixture's handler records each change as a pair, in the order raised, and
 * tests clear that record when only later steps matter. A missing text and an empty one count as
 * different values throughout.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Entry.h"

namespace quillmere::toolkit {
namespace {

using Change = std::pair<std::optional<std::string>, std::optional<std::string>>;

class EntryTest : public ::testing::Test {
protected:
    EntryTest() {
        entry_->TextChanged.Connect([this](Entry&, const TextChangedEventArgs& e) {
            changes_.emplace_back(e.OldTextValue, e.NewTextValue);
        });
    }
    std::shared_ptr<Entry> entry_ = std::make_shared<Entry>();
    std::vector<Change> changes_;
};

TEST_F(EntryTest, TextStartsMissingAndCodedChangesCarryOldAndNewText) {
    EXPECT_EQ(entry_->Text(), std::nullopt);
    entry_->SetText("");
    entry_->SetText("");  // no change, no event
    entry_->SetText("12");
    entry_->SetText(std::nullopt);
    // Four calls give three changes: missing to empty, empty to "12", and "12" to missing.
    EXPECT_EQ(changes_, (std::vector<Change>{{std::nullopt, ""}, {"", "12"}, {"12", std::nullopt}}));
}

TEST_F(EntryTest, TypingRaisesOneChangePerCharacter) {
    entry_->SetText("1");
    changes_.clear();
    // The second character takes two bytes in UTF-8 but still arrives as one change, so no handler
    // sees half of it.
    entry_->TypeText("2é");
    EXPECT_EQ(entry_->Text(), "12é");
    EXPECT_EQ(changes_, (std::vector<Change>{{"1", "12"}, {"12", "12é"}}));

    changes_.clear();
    entry_->SetTextAsUser("9");
    // Replacing the text as a user first empties the entry, so handlers see an empty text between
    // "12é" and "9".
    EXPECT_EQ(changes_, (std::vector<Change>{{"12é", ""}, {"", "9"}}));
}

TEST_F(EntryTest, HandlerCanPutTheOldTextBackOnAKeystroke) {
    // The time filter of the edit page: only digits and ':' stay.
    entry_->TextChanged.Connect([](Entry& sender, const TextChangedEventArgs& e) {
        if (e.NewTextValue && e.NewTextValue->find_first_not_of("0123456789:") != std::string::npos) {
            // Setting the text here raises the event again from inside the handler; the old text
            // passes the filter, so the nesting stops there.
            sender.SetText(e.OldTextValue);
        }
    });
    // "1" stays, "1a" goes back to "1", then "12" and "12:" pass.
    entry_->TypeText("1a2:");
    EXPECT_EQ(entry_->Text(), "12:");
    entry_->SetText("x");
    EXPECT_EQ(entry_->Text(), "12:");
}

TEST_F(EntryTest, HiddenInputAndPlaceholder) {
    entry_->SetIsPassword(true);
    entry_->SetPlaceholder("code");
    entry_->SetKeyboard(Keyboard::Numeric);
    entry_->TypeText("42");
    EXPECT_TRUE(entry_->IsPassword());
    EXPECT_EQ(entry_->Placeholder(), "code");
    EXPECT_EQ(entry_->Text(), "42");  // hidden on screen, not in the text
}

}  // namespace
}  // namespace quillmere::toolkit
