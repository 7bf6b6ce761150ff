#pragma once

#include "toolkit/Application.h"

namespace quillmere::app {

// The application object: loads its own layout description (application-wide resources) and makes
// a navigation stack rooted at the menu page its main page for the life of the process. Going to the
// background and coming back saves, closes and reloads nothing.
class MainApplication : public toolkit::Application {
  public:
    MainApplication();

  protected:
    void OnStart() override;
    void OnSleep() override;
    void OnResume() override;

  private:
    void InitializeComponent();
};

}  // namespace quillmere::app
