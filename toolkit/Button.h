#pragma once

#include <string>

#include "toolkit/Event.h"
#include "toolkit/NamedSize.h"
#include "toolkit/View.h"

namespace quillmere::toolkit {

class Button : public View {
public:
    Button();
    explicit Button(detail::ViewCorePtr core);  // over a loaded widget

    std::string Text() const;
    void SetText(const std::string& text);
    NamedSize FontSize() const { return fontSize_; }
    void SetFontSize(NamedSize size);

    Event<Button> Clicked{"Clicked"};

    // The button's text in quotes.
    std::string FailureSubject() const override;

    // Test helper: a press by the user (nothing happens while the button is hidden or disabled).
    void SendClicked();

private:
    void Connect();

    NamedSize fontSize_ = NamedSize::Default;
};

}  // namespace quillmere::toolkit
