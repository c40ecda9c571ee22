#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kavrilo::platform::shell {

// A rectangle in the window system's logical pixels.
struct Area {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
};

// One screen as the window system reports it, in logical pixels.
struct Screen {
  bool IsPrimary = false;
  int Width = 0;
  int Height = 0;
  // The part a window may use (without panels and docks), in the
  // coordinates of the whole display; empty when the system does not say.
  Area WorkArea;
};

enum class DialogType { kInfo, kWarning, kError, kQuestion };

struct MessageDialog {
  DialogType Type = DialogType::kInfo;
  std::string Title;
  std::string Message;
  std::vector<std::string> Buttons;  // empty: a single "OK"
  std::string DefaultButton;         // empty: the first button
  std::string CancelButton;  // answer for Escape or closing the dialog; empty: the last button
};

// The running window, as the application sees it. Every method may be called
// from any thread; the ones that wait (ShowDialog, Screens) must not be
// called from the window's own thread while it waits for them.
class Context {
 public:
  virtual ~Context() = default;

  // Shows a modal message dialog and waits for the answer: the chosen
  // button's label, or an error when the dialog cannot be shown.
  virtual base::Outcome<std::string> ShowDialog(const MessageDialog& dialog) = 0;
  // Ends the application without asking; calls still running are abandoned.
  virtual void Quit() = 0;
  virtual base::Outcome<std::vector<Screen>> Screens() = 0;
  virtual void SetPosition(int x, int y) = 0;
  virtual void SetSize(int width, int height) = 0;
  // Delivers a named event with a JSON value to the page. Events sent before
  // the page has loaded wait and arrive, in order, once it has.
  virtual void Emit(std::string_view event, std::string json) = 0;
};

// A method the page can call. It receives the call's arguments as the text of
// a JSON array and returns its result as JSON text (empty means "no result")
// or an error, whose message rejects the page's promise. Each call runs on a
// thread of its own.
using Method = std::function<base::Outcome<std::string>(const std::string& argsJSON)>;

struct Color {
  std::uint8_t Red = 255, Green = 255, Blue = 255;
  double Alpha = 1;
};

struct Options {
  std::string Title;
  int Width = 800;
  int Height = 600;
  Color Background;
  // Prefix of the embedded page files in the process's resources; the page
  // starts at <prefix>/index.html.
  std::string ResourceRoot;
  std::map<std::string, Method> Methods;
  // On the window's thread before the page loads; must return at once.
  std::function<void(Context&)> OnStartup;
  // On the window's thread once the window exists and before it is first
  // shown; Screens, SetSize and SetPosition called here take effect before
  // anything appears. Must return at once.
  std::function<void(Context&)> OnBeforeShow;
  // On a thread of its own once the page has loaded.
  std::function<void(Context&)> OnDomReady;
  // On a thread of its own when the user asks to close the window; true keeps
  // the window open.
  std::function<bool(Context&)> OnBeforeClose;
  // Lets a WebDriver session drive the page (end-to-end tests only).
  bool Automation = false;
};

// Opens the window and runs until it closes or Quit is called; page calls may
// still be running on their threads when it returns, so the caller ends the
// process (platform::EndProcess) instead of returning from main. The page
// cannot be reloaded nor navigated away from its own start page. Fails at once,
// with the reason, when no window can be opened (no display, for instance).
base::Error Run(const Options& options);

// The operating system's name as the window title shows it.
std::string_view PlatformName();

}  // namespace kavrilo::platform::shell
